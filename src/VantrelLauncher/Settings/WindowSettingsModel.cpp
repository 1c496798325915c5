/*
 * Turns the stored window gap and the hot key refusals into what a settings page shows. A gap
 * change in the preferences is passed on as gapChanged, after which the slider position and the
 * label are read afresh; moveSlider goes the other way and only writes the preference. Refusal
 * changes rebuild the shortcut rows, and the flag for taken keys follows from the rows just built.
 */
#include "VantrelLauncher/Settings/WindowSettingsModel.h"

#include "LauncherCore/Preferences/KeyLabel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/HotKeys/HotKeyCenter.h"
#include "VantrelLauncher/Commands/CommandCatalogue.h"

#include <algorithm>
#include <cmath>

WindowSettingsModel::WindowSettingsModel(Preferences& preferences, HotKeyCenter* hotKeys, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_hotKeys(hotKeys ? *hotKeys : HotKeyCenter::shared())
    , m_settings(preferences)
    , m_shortcuts(this)
{
    connect(&preferences, &Preferences::windowGapChanged, this, &WindowSettingsModel::gapChanged);
    connect(&m_hotKeys, &HotKeyCenter::refusalsChanged, this, &WindowSettingsModel::updateRows);
    updateRows();
}

void WindowSettingsModel::updateRows()
{
    // Layouts in their own order, those with a hot key only, labelled the way the keys are read
    // here; marked when the key could not be had.
    QList<LabelledRowList::Row> rows;
    for (const WindowLayout& layout : WindowLayout::allCases()) {
        const QList<CommandCatalogue::WindowShortcut>& keys = CommandCatalogue::windowShortcuts();
        const auto hotKey = std::find_if(keys.begin(), keys.end(),
                                         [&](const CommandCatalogue::WindowShortcut& key) { return key.layout == layout; });
        if (hotKey != keys.end())
            rows.append({ layout.rawValue(), layout.title(), KeyLabel::text(hotKey->keys), true, QString(),
                          m_hotKeys.refusal(hotKey->shortcut()).has_value() });
    }
    m_shortcuts.setRows(rows);
    const bool someTaken = std::any_of(rows.cbegin(), rows.cend(), [](const LabelledRowList::Row& row) { return row.marked; });
    // Signalled on a real change only, since updateRows runs again whenever the refusals change.
    if (someTaken != m_someTaken) {
        m_someTaken = someTaken;
        emit someTakenChanged();
    }
}

QString WindowSettingsModel::toggleLabel() const
{
    return QStringLiteral("Window shortcuts (%1 + key)").arg(QStringLiteral("Ctrl+Alt"));
}

double WindowSettingsModel::sliderValue() const
{
    const double gap = m_preferences.windowGap();
    // Clamping a NaN would give NaN back, so it is caught first. A stored 30 puts the knob at 24
    // and -5 puts it at 0, without changing what is stored.
    if (!std::isfinite(gap))
        return minimumGap;
    return std::clamp(gap, minimumGap, maximumGap);
}

QString WindowSettingsModel::gapLabel() const
{
    const double gap = m_preferences.windowGap();
    if (!std::isfinite(gap))
        return QStringLiteral("– px");
    // Beyond what any screen could use, the number says nothing more.
    if (std::abs(gap) >= 1e9)
        return gap > 0 ? QStringLiteral("> 999999999 px") : QStringLiteral("< -999999999 px");
    // The limit above keeps the value well inside qint64, where the conversion is defined; 7.9
    // reads “7 px”.
    return QStringLiteral("%1 px").arg(qint64(std::trunc(gap)));
}

void WindowSettingsModel::moveSlider(double value)
{
    if (!std::isfinite(value))
        return;
    // 7.3 / 2 is 3.65, rounds to 4 and is stored as 8. Both ends of the range are multiples of the
    // step, so rounding after the clamp cannot leave the range.
    const double stepped = std::round(std::clamp(value, minimumGap, maximumGap) / gapStep) * gapStep;
    m_preferences.setWindowGap(stepped);
}
