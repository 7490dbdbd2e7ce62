#pragma once

#include <QString>

namespace tazel::test {

// Whether `text` holds `run` (what the user typed during a fix) once, in one piece, and apart from
// it the user's words, each as it was before the fix (`before`) or as the fix wrote it (`after`):
// a fix that stopped part-way may leave some words unfixed, but never a word or the run broken.
bool keepsTypedRunWhole(const QString& text, const QString& run, const QString& before, const QString& after);

} // namespace tazel::test
