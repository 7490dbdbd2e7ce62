#pragma once

#include "Platform/Simulated/SimulatedElement.h"
#include "Platform/TextRange.h"

#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

namespace tazel {

// A simulated text field: its text, selection, placeholder, layout on screen and undo history, and
// the Accessibility attributes an editor exposes for them. Positions are UTF-16 units of the
// range-addressable text; the value ("AXValue") may carry extra text that ranges do not address
// (see `insertValueOnlyText`).
class SimulatedTextElement : public SimulatedElement {
public:
    using BoundsProvider = std::function<std::optional<QRectF>(TextRange range)>;

    SimulatedTextElement(SimulatedDesktop& desktop, QString role, QString text);

    // The range-addressable text, and the value that "AXValue" shows.
    QString text() const { return text_; }
    QString value() const;
    TextRange selection() const { return selection_; }

    // Changes made by the test (as the application itself would), without undo history.
    void setText(const QString& text);
    void setSelection(TextRange selection);
    void setPlaceholder(std::optional<QString> placeholder) { placeholder_ = std::move(placeholder); }
    // Value-only text: `text` appears in the value right before range-text unit `offset` but is not
    // addressable by ranges (synthetic line separators of some editors, attachment characters).
    void insertValueOnlyText(qsizetype offset, const QString& text);

    // Whether the field accepts edits through Accessibility ("AXValue" and "AXSelectedText"
    // settable). A read-only field still selects and copies.
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    // A password field: subrole "AXSecureTextField", value unreadable, copy refused.
    void setSecure(bool secure);
    bool isSecure() const { return secure_; }
    // Whether "AXSelectedTextRange" is reported at all.
    void setReportsSelection(bool reports) { reportsSelection_ = reports; }
    // Whether the element answers "AXStartTextMarker" and "AXSelectedTextMarkerRange" and the
    // text-marker parameterized attributes.
    void setSupportsTextMarkers(bool supports) { supportsTextMarkers_ = supports; }

    // Layout: the element's top-left corner in Accessibility screen coordinates, a fixed advance
    // per unit and a line height; lines break at line feeds of the range text. A provider, when
    // set, answers "AXBoundsForRange" instead. "AXPosition" is the corner and "AXSize" covers every
    // line and one more unit than the longest.
    void setLayout(QPointF origin, double advance, double lineHeight);
    void setBoundsProvider(BoundsProvider provider) { boundsProvider_ = std::move(provider); }
    std::optional<QRectF> boundsFor(TextRange range) const;

    // Editing as the application does it. `undoable` edits can be undone with Command-Z.
    // Writes through Accessibility and keystrokes land here.
    void replace(TextRange range, const QString& replacement, bool undoable);
    void replaceValue(const QString& value, bool undoable);
    bool undo();
    // The user types at the selection (undoable).
    void typeText(const QString& text);

protected:
    std::optional<AXResult<AXAttributeValue>> readOwn(const QString& name) override;
    std::optional<AXError> writeOwn(const QString& name, const AXAttributeValue& value) override;
    std::optional<bool> isSettableOwn(const QString& name) override;
    QStringList ownAttributeNames() const override;
    std::optional<AXResult<AXAttributeValue>>
    readParameterizedOwn(const QString& name, const AXAttributeValue& parameter) override;
    QStringList ownParameterizedAttributeNames() const override;

private:
    // Value and selection notifications, unless the application posts none.
    void notifyText(const QString& notification);
    QSizeF layoutSize() const;

    struct ValueOnlyText {
        qsizetype offset;
        QString text;
    };
    struct Snapshot {
        QString text;
        std::vector<ValueOnlyText> valueOnly;
        TextRange selection;
    };

    bool validRange(TextRange range) const;
    void changeSelection(TextRange selection);
    void landLater(std::function<void()> change);
    // Runs `change` after `delay` seconds of the desktop's time (at once when not positive), unless
    // the element is gone by then.
    void later(double delay, std::function<void()> change);
    AXTextMarker marker(qsizetype offset) const;
    std::optional<qsizetype> offset(const AXTextMarker& marker) const;
    std::optional<TextRange> range(const AXTextMarkerRange& markers) const;

    QString text_;
    TextRange selection_;
    std::vector<ValueOnlyText> valueOnly_;
    std::vector<Snapshot> undoStack_;
    std::optional<QString> placeholder_;
    bool editable_ = true;
    bool secure_ = false;
    bool reportsSelection_ = true;
    bool supportsTextMarkers_ = false;
    bool refocused_ = false; // "AXFocused" was set through Accessibility
    QPointF origin_{100, 100};
    double advance_ = 8;
    double lineHeight_ = 17;
    BoundsProvider boundsProvider_;
};

} // namespace tazel
