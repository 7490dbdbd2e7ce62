#pragma once

#include "TazelKit/Engine/Fix/FixContext.h"
#include "TazelKit/Engine/Fix/WritingMode.h"

#include <QString>

#include <optional>

namespace tazel {

// Every instruction text sent to an AI connection, and the two halves of a request: the system
// prompt chosen from the request context, and the user message that wraps the user's text in a
// <text> element with attributes. Fixed English; the texts are exact and never localised.
namespace Prompt {

// The longest custom instructions kept, in user-perceived characters.
inline constexpr qsizetype maximumInstructionsLength = 600;

const QString& system();                      // the plain fix
const QString& questionSystem();              // a question, no web search offered
const QString& questionSystemWithWebSearch(); // a question with the web-search tool
const QString& messageSystem();
const QString& shorterSystem();
const QString& clearerSystem();
const QString& codeSystem(); // the same text as clearerSystem()
const QString& promptSystem();
const QString& translationSystem();
// The heading of the user's custom instructions.
const QString& preferencesPreamble();
const QString& punctuationRule();
// The closing five lines of the rewrite rules.
const QString& humanizerRules();

// The system prompt for a request: a rewrite instruction first, then the question flag, then the
// writing mode. `webSearch` says whether the connection offers its web-search tool (questions only).
QString system(const FixContext& context, bool webSearch);
// The plain-fix prompt for a writing mode, without the preferences paragraph.
QString automaticSystem(const std::optional<WritingMode>& writingMode);
// <text locale=".." app=".." [unfinished="true"] [target-language=".."]>\n TEXT \n</text>
// Attribute values are escaped; the text is inserted as it stands.
QString userMessage(const QString& text, const FixContext& context);
// Trimmed, at most 600 characters; none when absent or blank.
std::optional<QString> sanitizedInstructions(const std::optional<QString>& instructions);
// The prompt with the preferences paragraph appended, or unchanged without instructions.
QString withPreferences(const QString& prompt, const std::optional<QString>& instructions);

} // namespace Prompt

} // namespace tazel
