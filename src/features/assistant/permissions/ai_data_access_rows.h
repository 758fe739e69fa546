#pragma once

#include "core/state/subscription.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class ProviderContainer;
class ScheduleSwitch;

// The "People" switch of the assistant's data access, marked "Sensitive": it shows the value it is given and
// reports each change.
class AiPeopleAccessRow : public QWidget {
    Q_OBJECT
public:
    AiPeopleAccessRow(bool value, std::function<void(bool)> onChange, QWidget* parent = nullptr);
    ScheduleSwitch* toggle() const { return m_switch; }
    // Follows the value from now on.
    void setValue(bool on);

private:
    ScheduleSwitch* m_switch;
};

// The row bound to `aiIncludePeopleProvider`: a change gives selection feedback and sets the provider.
QWidget* makeAiPeopleAccessRow(ProviderContainer& container);

// Where the selected data goes: the provider's name is a build setting (KORVELLA_AI_PROVIDER_NAME); unset, the
// notice names the Korvella server.
QString aiProviderName();
QString aiProviderNoticeText();

// The note under the data-access switches: a small muted icon and `aiProviderNoticeText`.
class AiProviderNotice : public QWidget {
    Q_OBJECT
public:
    explicit AiProviderNotice(QWidget* parent = nullptr);
    QString text() const;
};

// Puts the people row and the notice into the settings screen's hooks.
void installAiDataAccessRows(ProviderContainer& container);

} // namespace korvella
