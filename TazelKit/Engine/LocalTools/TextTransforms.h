#pragma once

#include "TazelKit/Engine/LocalTools/TextTransform.h"

#include <QSet>
#include <QString>

// List and case formatting of the text after a transform command, done on this machine.
//   bulleted / numbered: items from the lines, else the sentences, else the commas and semicolons
//                        of the text ("milk, eggs, and bread" -> "- milk\n- eggs\n- bread");
//   uppercase / lowercase: full Unicode case mapping, locale-independent;
//   titleCase: "The Lord of the Rings" (small words stay lower inside, acronyms stay);
//   sentenceCase: "Hello there. How are you?" with a lone "i" written "I".
namespace tazel::TextTransforms {

// The formatted text (trimmed of outer white space; the caller puts the field's own back).
// Throws InlineActionError::emptyTransform for a text that is empty after trimming.
QString apply(TextTransform transform, const QString& text);

// The 20 words that title case leaves in lower case inside a title.
const QSet<QString>& smallWords();

} // namespace tazel::TextTransforms
