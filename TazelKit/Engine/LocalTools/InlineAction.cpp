/*
 * Decides what a field's text asks for and describes it as a value, without carrying it out.
 * parse() tries an "@ask" anywhere, then a leading command name, then an everyday calculation and
 * bare arithmetic; the first that fits wins. For "@ask", askCommand() also yields the range the
 * command occupies, which AskCommand uses later to put an answer in its place or to read back what
 * now stands there. The progress messages, the local test and the hash are all derived from the
 * stored kind and payloads.
 */
#include "TazelKit/Engine/LocalTools/InlineAction.h"

#include "TazelKit/Engine/LocalTools/EverydayCalculation.h"
#include "TazelKit/Engine/LocalTools/LocalText.h"
#include "TazelKit/Support/Regex.h"

#include <QStringView>

namespace tazel {

namespace {

using LocalText::isLineBreak;

// Index just past the last unit of `text[from, to)` that is not white space, or `from`.
qsizetype endWithoutTrailingSpace(const QString& text, qsizetype from, qsizetype to) {
    while (to > from && text.at(to - 1).isSpace()) {
        --to;
    }
    return to;
}

// Index of the first unit of `text[from, to)` that is not white space, or `to`.
qsizetype startWithoutLeadingSpace(const QString& text, qsizetype from, qsizetype to) {
    while (from < to && text.at(from).isSpace()) {
        ++from;
    }
    return from;
}

} // namespace

InlineAction InlineAction::rewrite(RewriteInstruction instruction, QString text) {
    InlineAction action(Kind::rewrite, std::move(text));
    action.instruction_ = std::move(instruction);
    return action;
}

InlineAction InlineAction::transform(TextTransform transform, QString text) {
    InlineAction action(Kind::transform, std::move(text));
    action.transform_ = transform;
    return action;
}

std::optional<InlineAction::AskCommand> InlineAction::askCommand(const QString& text) {
    static const Regex command(QStringLiteral("(?<!\\S)@ask(?!\\S)"));
    const std::optional<RegexMatch> match = command.firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    const qsizetype commandStart = match->range().location;
    const qsizetype commandEnd = match->range().end();

    // A question after the command runs to the end of the text.
    const qsizetype questionEnd = endWithoutTrailingSpace(text, commandEnd, text.size());
    const qsizetype questionStart = startWithoutLeadingSpace(text, commandEnd, questionEnd);
    // In "Hi @ask why?" the command starts at 3 and the question runs from 8 to 12, giving the
    // range at 3 with length 9. "Hi " stays outside it and survives a replacement. The question
    // may span several lines.
    if (questionStart < questionEnd) {
        return AskCommand{text.mid(questionStart, questionEnd - questionStart),
                          TextRange{commandStart, questionEnd - commandStart}};
    }

    // Otherwise the question stands before the command, on its line.
    qsizetype lineStart = commandStart;
    while (lineStart > 0 && !isLineBreak(text.at(lineStart - 1))) {
        --lineStart;
    }
    const qsizetype before = startWithoutLeadingSpace(text, lineStart, commandStart);
    const qsizetype beforeEnd = endWithoutTrailingSpace(text, before, commandStart);
    return AskCommand{text.mid(before, beforeEnd - before), TextRange{before, commandEnd - before}};
}

const QStringList& InlineAction::commandNames() {
    static const QStringList names = {
        QStringLiteral("@translate"), QStringLiteral("@sentence"), QStringLiteral("@numbered"),
        QStringLiteral("@shorter"),   QStringLiteral("@clearer"),  QStringLiteral("@improve"),
        QStringLiteral("@prompt"),    QStringLiteral("@title"),    QStringLiteral("@upper"),
        QStringLiteral("@lower"),     QStringLiteral("@date"),     QStringLiteral("@list"),
        QStringLiteral("@ask"),
    };
    return names;
}

namespace {

// The target language and the text of a translate command: split at the first colon or line
// break, else at the first white space, else all language.
InlineAction translation(const QString& argument) {
    const std::vector<QString> characters = LocalText::characters(argument);
    // The separator at `index` goes to neither side.
    const auto splitAt = [&](std::size_t index) {
        QString language;
        QString text;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            if (i < index) {
                language += characters[i];
            } else if (i > index) {
                text += characters[i];
            }
        }
        return InlineAction::rewrite(RewriteInstruction::translate(language.trimmed()), text.trimmed());
    };
    // A colon or line break anywhere wins over an earlier blank, which allows language names of
    // several words: "Brazilian Portuguese: good day" splits at the colon, while "Spanish good
    // day" splits at the first blank.
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] == u":" || LocalText::isLineBreak(QStringView(characters[i]))) {
            return splitAt(i);
        }
    }
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (LocalText::isWhiteSpace(QStringView(characters[i]))) {
            return splitAt(i);
        }
    }
    return InlineAction::rewrite(RewriteInstruction::translate(argument), QString());
}

InlineAction commandAction(const QString& name, const QString& argument) {
    if (name == u"@ask") {
        return InlineAction::ask(argument);
    }
    if (name == u"@shorter") {
        return InlineAction::rewrite(RewriteInstruction::shorter(), argument);
    }
    if (name == u"@clearer" || name == u"@improve") {
        return InlineAction::rewrite(RewriteInstruction::clearer(), argument);
    }
    if (name == u"@prompt") {
        return InlineAction::rewrite(RewriteInstruction::enhancePrompt(), argument);
    }
    if (name == u"@date") {
        return InlineAction::date(argument);
    }
    if (name == u"@list") {
        return InlineAction::transform(TextTransform::bulleted, argument);
    }
    if (name == u"@numbered") {
        return InlineAction::transform(TextTransform::numbered, argument);
    }
    if (name == u"@upper") {
        return InlineAction::transform(TextTransform::uppercase, argument);
    }
    if (name == u"@lower") {
        return InlineAction::transform(TextTransform::lowercase, argument);
    }
    if (name == u"@title") {
        return InlineAction::transform(TextTransform::titleCase, argument);
    }
    if (name == u"@sentence") {
        return InlineAction::transform(TextTransform::sentenceCase, argument);
    }
    // "@translate" is the one name in commandNames() without a branch above. A name added there
    // without its own branch would also end up here.
    return translation(argument);
}

// Tests the characters only, not whether the expression is well formed, so "5-" passes. An
// operator is required so that a plain number such as "42" is not taken as a request.
bool isBareArithmetic(const QString& trimmed) {
    static const QString allowed = QStringLiteral("0123456789.+-*/()%\u00D7\u00F7\u2212");
    static const QString operators = QStringLiteral("+-*/%\u00D7\u00F7\u2212");
    if (trimmed.isEmpty()) {
        return false;
    }
    bool hasOperator = false;
    for (const QChar unit : trimmed) {
        if (!allowed.contains(unit) && !unit.isSpace()) {
            return false;
        }
        hasOperator = hasOperator || operators.contains(unit);
    }
    return hasOperator;
}

} // namespace

std::optional<InlineAction> InlineAction::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (const std::optional<AskCommand> command = askCommand(text)) {
        return ask(command->question);
    }
    for (const QString& name : commandNames()) {
        // When the text starts with the name but does not equal it, it is longer, so
        // at(name.size()) is within bounds. The white space test keeps "@listing" from being read
        // as "@list".
        if (trimmed == name || (trimmed.startsWith(name) && trimmed.at(name.size()).isSpace())) {
            return commandAction(name, trimmed.sliced(name.size()).trimmed());
        }
    }
    // The parsed phrase serves only as a test; the action stores the trimmed text, which has to be
    // parsed again to be evaluated.
    if (EverydayCalculation::parse(trimmed)) {
        return calculate(trimmed);
    }
    if (isBareArithmetic(trimmed)) {
        return calculate(trimmed);
    }
    return std::nullopt;
}

QString InlineAction::preservingWhitespace(const QString& result, const QString& text) {
    const qsizetype leading = startWithoutLeadingSpace(text, 0, text.size());
    if (leading == text.size()) {
        return text + result; // all white space: it is all the leading run
    }
    // With "  hi\n" and the result "HELLO", leading is 2 and trailing is 4, which gives "
    // HELLO\n".
    const qsizetype trailing = endWithoutTrailingSpace(text, leading, text.size());
    return text.first(leading) + result + text.sliced(trailing);
}

QString InlineAction::AskCommand::replacing(const QString& text, const QString& answer) const {
    // QString::replace edits in place, so it works on a copy. The range holds positions in the
    // text it was found in and fits no other text.
    QString result = text;
    return result.replace(range.location, range.length, answer);
}

std::optional<QString> InlineAction::AskCommand::replacement(const QString& edited,
                                                             const QString& original) const {
    const qsizetype location = range.location;
    // The parts before and after the range serve as fixed anchors. If "Hi @ask why?\n" became "Hi
    // Sure.\n", the prefix is 3 units and the suffix 1, so the 9 - 1 - 3 = 5 units between them,
    // "Sure.", are returned.
    const qsizetype suffix = original.size() - range.end();
    if (location < 0 || range.length < 0 || suffix < 0) {
        return std::nullopt;
    }
    // A shorter text could not hold both anchors without overlap, and the length computed at the
    // end would be negative.
    if (edited.size() < location + suffix) {
        return std::nullopt;
    }
    const QStringView editedView(edited);
    const QStringView originalView(original);
    if (editedView.first(location) != originalView.first(location)) {
        return std::nullopt;
    }
    if (editedView.last(suffix) != originalView.last(suffix)) {
        return std::nullopt;
    }
    return edited.mid(location, edited.size() - suffix - location);
}

bool InlineAction::isLocal() const {
    switch (kind_) {
    case Kind::calculate:
    case Kind::date:
    case Kind::transform:
        return true;
    case Kind::ask:
    case Kind::rewrite:
        return false;
    }
    return false;
}

namespace {

// Both pointers refer to string literals, which live as long as the program, so the struct can be
// returned by value.
struct HudTexts {
    const char16_t* working;
    const char16_t* completion;
};

HudTexts hudTexts(InlineAction::Kind kind, const std::optional<RewriteInstruction>& instruction) {
    switch (kind) {
    case InlineAction::Kind::calculate:
    case InlineAction::Kind::date:
        return {u"Calculating\u2026", u"Calculated"};
    case InlineAction::Kind::ask:
        return {u"Answering\u2026", u"Answered"};
    case InlineAction::Kind::transform:
        return {u"Formatting\u2026", u"Formatted"};
    case InlineAction::Kind::rewrite:
        break;
    }
    // Reached only for a rewrite, whose texts depend on its instruction; without one, the message
    // texts are used.
    switch (instruction ? instruction->kind() : RewriteInstruction::Kind::message) {
    case RewriteInstruction::Kind::message:
        return {u"Writing message\u2026", u"Message ready"};
    case RewriteInstruction::Kind::technical:
        return {u"Polishing prose\u2026", u"Prose polished"};
    case RewriteInstruction::Kind::shorter:
        return {u"Shortening\u2026", u"Shortened"};
    case RewriteInstruction::Kind::clearer:
        return {u"Improving\u2026", u"Improved"};
    case RewriteInstruction::Kind::enhancePrompt:
        return {u"Enhancing\u2026", u"Enhanced"};
    case RewriteInstruction::Kind::translate:
        return {u"Translating\u2026", u"Translated"};
    }
    return {u"", u""};
}

} // namespace

QString InlineAction::workingMessage() const {
    return QString::fromUtf16(hudTexts(kind_, instruction_).working);
}

QString InlineAction::completionMessage() const {
    return QString::fromUtf16(hudTexts(kind_, instruction_).completion);
}

// Must cover nothing that operator== ignores, or equal actions could get different hashes. An
// absent payload adds nothing to the seed.
std::size_t qHash(const InlineAction& action, std::size_t seed) noexcept {
    seed = qHashMulti(seed, static_cast<int>(action.kind()), action.text());
    if (action.rewriteInstruction()) {
        seed = qHashMulti(seed, std::hash<RewriteInstruction>{}(*action.rewriteInstruction()));
    }
    if (action.textTransform()) {
        seed = qHashMulti(seed, static_cast<int>(static_cast<TextTransform::Value>(*action.textTransform())));
    }
    return seed;
}

} // namespace tazel
