#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace tazel {

class DisplayPreferences;

// The fix pill's content: collapsed, one pill button ("Review fix", or "Fixed · Review" for a
// correction already written); open, a card with the text before and after and one button that
// applies or undoes the correction. Clicks go out through the three callbacks.
class FixReviewView final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onReview;
        std::function<void()> onAction;
        std::function<void()> onDismiss;
    };

    // What the view shows: the two texts, whether the result is the field's text now, and
    // whether the card is open.
    struct Review {
        QString original{};
        QString result{};
        bool applied = false;
        bool expanded = false;
    };

    static constexpr double cardWidth = 290;
    static constexpr double textPoints = 12;

    FixReviewView(Review review, Callbacks callbacks, std::shared_ptr<const DisplayPreferences> preferences,
                  QWidget* parent = nullptr);

    // The height of the scroll area of the open card for these texts.
    static double reviewHeight(const QString& original, const QString& result);

    bool expanded() const { return expanded_; }

    // Object names of the view's buttons, for whoever needs to find them.
    static constexpr const char* reviewButtonName = "review";
    static constexpr const char* actionButtonName = "action";
    static constexpr const char* closeButtonName = "close";

private:
    std::unique_ptr<QWidget> makeCollapsed(const std::shared_ptr<const DisplayPreferences>& preferences);
    std::unique_ptr<QWidget> makeCard(const std::shared_ptr<const DisplayPreferences>& preferences);

    QString original_;
    QString result_;
    bool applied_;
    bool expanded_;
    Callbacks callbacks_;
};

} // namespace tazel
