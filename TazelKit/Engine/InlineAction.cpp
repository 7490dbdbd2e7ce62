/*
 * Builds inline actions, finds an @ask command in a text, and supplies the progress texts and the
 * hash of an action. A found command holds the question and the range its answer takes in the
 * text. `replacing` puts an answer into that range, and `replacement` later reads back what stands
 * there, provided the text around it is unchanged. Positions are UTF-16 units of the text the
 * command was found in, so a range must not be applied to another text.
 */
#include "TazelKit/Engine/InlineAction.h"

#include "TazelKit/Support/Regex.h"

#include <QStringView>

namespace tazel {

namespace {

// These breaks each fit in one UTF-16 unit, so testing single units is enough.
bool isLineBreak(QChar unit) {
    switch (unit.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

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

// In "@ask why " the question is "why" and the range is 0 to 8, leaving the last space outside. In
// "Hi", a line feed, then "2+2? @ask", the question is "2+2?" and the range runs from 3 to 12, so
// the first line stays untouched.
std::optional<InlineAction::AskCommand> InlineAction::askCommand(const QString& text) {
    // White space or an edge of the text must stand on both sides, so "me@ask" and "@asked" do not
    // match. The first match decides.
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
    if (questionStart < questionEnd) {
        return AskCommand{text.mid(questionStart, questionEnd - questionStart),
                          TextRange{commandStart, questionEnd - commandStart}};
    }

    // Otherwise the question stands before the command, on its line.
    qsizetype lineStart = commandStart;
    while (lineStart > 0 && !isLineBreak(text.at(lineStart - 1))) {
        --lineStart;
    }
    // When nothing but white space precedes the command on its line, both indexes end at the
    // command: the question is empty and the range covers the command alone.
    const qsizetype before = startWithoutLeadingSpace(text, lineStart, commandStart);
    const qsizetype beforeEnd = endWithoutTrailingSpace(text, before, commandStart);
    return AskCommand{text.mid(before, beforeEnd - before), TextRange{before, commandEnd - before}};
}

QString InlineAction::AskCommand::replacing(const QString& text, const QString& answer) const {
    // `QString::replace` edits in place, so it works on a copy and the caller's text stays as it
    // was.
    QString result = text;
    return result.replace(range.location, range.length, answer);
}

// `original` must be the text the range was measured in. If that is "Hi @ask why" with a final
// line feed, the range is 3 to 11 and the suffix 1; an edited "Hi No" with the same line feed
// gives "No".
std::optional<QString> InlineAction::AskCommand::replacement(const QString& edited,
                                                             const QString& original) const {
    const qsizetype location = range.location;
    const qsizetype suffix = original.size() - range.end();
    if (location < 0 || range.length < 0 || suffix < 0) {
        return std::nullopt;
    }
    // In a shorter text the head and tail would overlap, and the length given to `mid` would be
    // negative.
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

struct HudTexts {
    const char16_t* working;
    const char16_t* completion;
};

// A rewrite leaves the first switch and is told apart by its instruction; without one it reads as
// a message. The pointers refer to string literals, so they stay valid after the return.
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

// The instruction and the transform enter the seed only when present. The instruction's own hash
// covers the target language, so translations into different languages normally hash differently.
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
