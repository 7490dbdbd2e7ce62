/*
 * Pushes short texts through TextTransforms::apply and compares the complete result, character for
 * character. Each formatting test hands one transform and its pairs of input and result to
 * expectAll, and the last test instead catches the error that blank input raises. The tests share
 * no state, so a pair can be added, moved or dropped without touching another. Many pairs sit on
 * the border between two rules, which makes the tables the place to look up what a transform does
 * with odd input.
 */
#include "TazelKit/Engine/LocalTools/TextTransforms.h"

#include "LocalToolsTesting.h"

namespace tazel {
namespace {

using testing::thrownError;

// Both strings are compared as they stand, so blanks and line breaks in `formatted` count.
struct Case {
    QString text;
    QString formatted;
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing pair, labelled
// with the transform's raw value and the input text.
void expectAll(TextTransform transform, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(TextTransforms::apply(transform, c.text), c.formatted)
            << transform.rawValue().toStdString() << ": " << c.text.toStdString();
    }
}

// Several non-blank lines become one item each, minus one leading marker: "- - milk" loses the
// first dash and gets it back, so it comes out unchanged. A marker needs a blank behind it, so
// "12.5 kg" and "-milk" are kept whole. A single line is split into sentences, or failing that at
// commas and semicolons. A leading "and" or "or" is dropped from an item but does not split one:
// "milk; eggs or bread" gives two items. When nothing but separators is there, as in ", ;", the
// text itself is the item.
TEST(TextTransforms, BulletedItemsFromLinesSentencesAndEnumerations) {
    expectAll(
        TextTransform::bulleted,
        {
            {QStringLiteral("- milk\n* eggs\n1) bread"), QStringLiteral("- milk\n- eggs\n- bread")},
            {QStringLiteral("- - milk\n- eggs"), QStringLiteral("- - milk\n- eggs")},
            {QStringLiteral("12.5 kg\n-milk"), QStringLiteral("- 12.5 kg\n- -milk")},
            {QStringLiteral("milk\n\n  \r\neggs\u2028bread"), QStringLiteral("- milk\n- eggs\n- bread")},
            {QStringLiteral("\t\u2022\tmilk \n 2. eggs"), QStringLiteral("- milk\n- eggs")},
            {QStringLiteral("buy milk"), QStringLiteral("- buy milk")},
            {QStringLiteral("Buy milk. Call mom! Done?"),
             QStringLiteral("- Buy milk.\n- Call mom!\n- Done?")},
            {QStringLiteral("He said \u201Cstop.\u201D Then left."),
             QStringLiteral("- He said \u201Cstop.\u201D\n- Then left.")},
            {QStringLiteral("Wait\u2026 what"), QStringLiteral("- Wait\u2026\n- what")},
            {QStringLiteral("3.5 kg of flour"), QStringLiteral("- 3.5 kg of flour")},
            {QStringLiteral("milk, eggs, and bread"), QStringLiteral("- milk\n- eggs\n- bread")},
            {QStringLiteral("milk; eggs or bread"), QStringLiteral("- milk\n- eggs or bread")},
            {QStringLiteral("milk, eggs and bread"), QStringLiteral("- milk\n- eggs and bread")},
            {QStringLiteral("And milk"), QStringLiteral("- milk")},
            {QStringLiteral("OR milk, , ;bread"), QStringLiteral("- milk\n- bread")},
            {QStringLiteral(", ;"), QStringLiteral("- , ;")},
            // One line left after markers and blank lines: its sentences are the items.
            {QStringLiteral("\n- Buy milk. Call mom.\n"), QStringLiteral("- Buy milk.\n- Call mom.")},
        });
}

// Numbers are counted afresh from 1 and not taken from the text, so "9) two" on the second line
// becomes "2. two". The ten letters check that a two-digit number gets no padding.
TEST(TextTransforms, NumberedItems) {
    expectAll(TextTransform::numbered,
              {
                  {QStringLiteral("\u2022 a\n\u2013 b"), QStringLiteral("1. a\n2. b")},
                  {QStringLiteral("a, b, c, d, e, f, g, h, i, j"),
                   QStringLiteral("1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n10. j")},
                  {QStringLiteral("\u2014 one\n9) two"), QStringLiteral("1. one\n2. two")},
              });
}

// Upper case may lengthen the text: the six characters of "straße" become the seven of "STRASSE",
// so a mapping from one character to one character would fail here. Blanks at both ends go, while
// the double blank between words stays.
TEST(TextTransforms, CaseMappingIsFullAndKeepsInnerSpacing) {
    expectAll(TextTransform::uppercase,
              {
                  {QStringLiteral("  hello  world \n"), QStringLiteral("HELLO  WORLD")},
                  {QStringLiteral("stra\u00DFe"), QStringLiteral("STRASSE")},
                  {QStringLiteral("istanbul"), QStringLiteral("ISTANBUL")},
              });
    // The capital sigma at the end of the Greek word must become the final form U+03C2 and not
    // U+03C3, so the mapping has to see the letter's neighbours.
    expectAll(TextTransform::lowercase,
              {
                  {QStringLiteral("MiXeD  Case "), QStringLiteral("mixed  case")},
                  {QStringLiteral("\u039F\u0394\u039F\u03A3"), QStringLiteral("\u03BF\u03B4\u03BF\u03C2")},
                  {QStringLiteral("LINE\nTWO"), QStringLiteral("line\ntwo")},
              });
}

// Small words stay in lower case except at the start or the end: "the end of" gives "The End Of".
// Only a space parts words here, so "one\ttwo" is a single word and its "two" is left alone. Words
// in capitals such as "USB-C" are kept, but the mixed "iPhone" becomes "Iphone". A word that opens
// with a bracket or quote gets no capital, even in last place, as "(peace)" shows.
TEST(TextTransforms, TitleCase) {
    expectAll(TextTransform::titleCase,
              {
                  {QStringLiteral("the lord of the rings"), QStringLiteral("The Lord of the Rings")},
                  {QStringLiteral("a tale of two cities by charles dickens"),
                   QStringLiteral("A Tale of Two Cities by Charles Dickens")},
                  {QStringLiteral("what are you looking at"), QStringLiteral("What Are You Looking At")},
                  {QStringLiteral("NASA and the moon"), QStringLiteral("NASA and the Moon")},
                  {QStringLiteral("buy a USB-C cable"), QStringLiteral("Buy a USB-C Cable")},
                  {QStringLiteral("iPhone review"), QStringLiteral("Iphone Review")},
                  {QStringLiteral("hello,  world"), QStringLiteral("Hello,  World")},
                  {QStringLiteral("(and) more"), QStringLiteral("(and) More")},
                  {QStringLiteral("war and (peace)"), QStringLiteral("War and (peace)")},
                  {QStringLiteral("rock \u201Cand\u201D roll"), QStringLiteral("Rock \u201Cand\u201D Roll")},
                  {QStringLiteral("I AM"), QStringLiteral("I AM")},
                  {QStringLiteral("A b"), QStringLiteral("A B")},
                  {QStringLiteral("the end of"), QStringLiteral("The End Of")},
                  {QStringLiteral("one\ttwo three"), QStringLiteral("One\ttwo Three")},
              });
}

// Capitals inside a sentence are lost, so "NASA" ends as "Nasa". A new line starts a sentence too,
// and an opening quote is skipped to reach the first letter. A sentence that opens with a digit
// gets no capital later on: "42 apples" stays. The lone "i" is raised, also before either kind of
// apostrophe, but not the one in "pi". In "i.e." each full stop starts a new sentence, hence "I.E.
// This".
TEST(TextTransforms, SentenceCase) {
    expectAll(TextTransform::sentenceCase,
              {
                  {QStringLiteral("HELLO THERE. HOW ARE YOU?"), QStringLiteral("Hello there. How are you?")},
                  {QStringLiteral("i think i can"), QStringLiteral("I think I can")},
                  {QStringLiteral("i'm here"), QStringLiteral("I'm here")},
                  {QStringLiteral("i.e. this"), QStringLiteral("I.E. This")},
                  {QStringLiteral("NASA is big"), QStringLiteral("Nasa is big")},
                  {QStringLiteral("\u201Chello.\u201D \u201Cbye.\u201D"),
                   QStringLiteral("\u201CHello.\u201D \u201CBye.\u201D")},
                  {QStringLiteral("first line\nsecond LINE"), QStringLiteral("First line\nSecond line")},
                  {QStringLiteral("42 apples. ok"), QStringLiteral("42 apples. Ok")},
                  {QStringLiteral("hi i\u2019m it, said pi"), QStringLiteral("Hi I\u2019m it, said pi")},
              });
}

// Looping over allCases brings a newly added transform under this rule without an edit here.
TEST(TextTransforms, BlankTextIsRefused) {
    for (const TextTransform transform : TextTransform::allCases()) {
        // A null string and one made only of blanks, tabs and line breaks must raise the same
        // error.
        for (const QString& text : {QString(), QStringLiteral("  \n\t ")}) {
            EXPECT_EQ(thrownError([&] { TextTransforms::apply(transform, text); }),
                      InlineActionError::emptyTransform)
                << transform.rawValue().toStdString();
        }
    }
}

} // namespace
} // namespace tazel
