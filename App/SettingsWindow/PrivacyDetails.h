#pragma once

#include <QStringList>
#include <QWidget>

namespace tazel {

class UserDefaults;

// The "Privacy details" disclosure group shared by the help window and the Advanced pane: two
// paragraphs, chosen when it is built by the decision-service switches and by whether this build
// offers the managed service.
class PrivacyDetails final : public QWidget {
    Q_OBJECT
public:
    PrivacyDetails(const UserDefaults& defaults, bool offersManagedService, QWidget* parent = nullptr);

    // The paragraphs for the switches as `defaults` holds them now.
    static QStringList paragraphs(const UserDefaults& defaults, bool offersManagedService);
};

} // namespace tazel
