/*
 * Ties the selected tab id to the form, header, sidebar and timers of the settings window. Page
 * and header lookups go through shownTab, which finds the id in the table and checks it against
 * m_builtPages; page falls back to General when that fails. select changes the tab and runs
 * enterPage, while setShown follows the window's visibility and does a lighter refresh. Both end
 * in updateTimers, which reads m_shown and page to decide which timer runs.
 */
#include "VantrelLauncher/Settings/SettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

AISettingsModel::Services aiServices(const SettingsModel::Services& services)
{
    AISettingsModel::Services ai = services.ai;
    // The key setup services arrive beside the AI ones and are joined here, overwriting whatever
    // ai.keySetup held.
    ai.keySetup = services.keySetup;
    return ai;
}

} // namespace

const QList<SettingsModel::Tab>& SettingsModel::tabs()
{
    static const QList<Tab> table {
        { "general", "General", "gearshape", "general", "shortcut, permissions and look", Page::General },
        { "ai", "AI", "sparkles", "ai on your own key", "providers, commands and agents", Page::AI },
        { "dictation", "Dictation", "waveform", "dictation", "hold a key and talk", Page::Dictation },
        { "clipboard", "Clipboard", "doc.on.clipboard", "clipboard history", "everything you copy, saved", Page::Clipboard },
        { "snippets", "Snippets", "text.quote", "snippets", "type less, everywhere", Page::Snippets },
        { "quicklinks", "Quicklinks", "link", "quicklinks", "sites and searches in a word", Page::Quicklinks },
        { "windows", "Windows", "macwindow", "windows", "snap them without dragging", Page::Windows },
        { "scripts", "Scripts", "terminal", "script commands", "your own shell scripts", Page::Scripts },
    };
    return table;
}

SettingsModel::SettingsModel(Preferences& preferences, Services services, std::optional<QString> initialTab, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_builtPages(services.builtPages)
    , m_tab(initialTab.value_or(QStringLiteral("general")))
    , m_sidebar(this)
    , m_general(new GeneralSettingsModel(preferences, services.general, this))
    , m_ai(new AISettingsModel(preferences, aiServices(services), this))
    , m_dictation(new DictationSettingsModel(preferences, services.dictation, this))
    , m_clipboard(new ClipboardSettingsModel(preferences, services.clipboard, this))
    , m_snippets(new SnippetSettingsModel(preferences, this))
    , m_quicklinks(new QuicklinkSettingsModel(preferences, this))
    , m_windows(new WindowSettingsModel(preferences, nullptr, this))
    , m_scripts(new ScriptSettingsModel(preferences, services.scripts, this))
{
    QList<LabelledRowList::Row> rows;
    for (const Tab& tab : tabs()) {
        // Rows keep the table's order, whatever the order of builtPages.
        if (m_builtPages.contains(tab.page))
            rows.append({ tab.id, tab.title, tab.symbol, true });
    }
    m_sidebar.setRows(rows);

    m_generalTimer.setInterval(generalTick);
    m_dictationTimer.setInterval(dictationTick);
    connect(&m_generalTimer, &QTimer::timeout, m_general, &GeneralSettingsModel::refresh);
    connect(&m_dictationTimer, &QTimer::timeout, m_dictation, &DictationSettingsModel::refresh);
    // Connected after refresh, and Qt calls slots in connection order, so listeners to
    // dictationTicked run once the form's refresh has been called.
    connect(&m_dictationTimer, &QTimer::timeout, this, &SettingsModel::dictationTicked);
    connect(&preferences, &Preferences::accentChanged, this, &SettingsModel::accentChanged);
    // Prepares the first tab's form. m_shown is still false here, so no timer starts until
    // setShown(true).
    enterPage();
}

std::optional<SettingsModel::Tab> SettingsModel::shownTab() const
{
    for (const Tab& tab : tabs()) {
        // A known id without a built page ends the search with nothing, the same as an unknown id.
        if (tab.id == m_tab)
            return m_builtPages.contains(tab.page) ? std::optional(tab) : std::nullopt;
    }
    return std::nullopt;
}

SettingsModel::Page SettingsModel::page() const
{
    const std::optional<Tab> tab = shownTab();
    // With "scripts" selected but not built, this gives General while headline and subtitle are
    // empty.
    return tab ? tab->page : Page::General;
}

QString SettingsModel::headline() const
{
    const std::optional<Tab> tab = shownTab();
    return tab ? tab->headline : QString();
}

QString SettingsModel::subtitle() const
{
    const std::optional<Tab> tab = shownTab();
    return tab ? tab->subtitle : QString();
}

QColor SettingsModel::accent() const
{
    const std::optional<RgbColor> rgb = m_preferences.accent().color();
    if (!rgb) // the desktop's own highlight colour
        return QGuiApplication::palette().color(QPalette::Highlight);
    return QColor::fromRgbF(float(rgb->red), float(rgb->green), float(rgb->blue));
}

void SettingsModel::select(const QString& id)
{
    if (id == m_tab)
        return;
    m_general->stopRecording();
    // page still reads the old m_tab here, so the AI form is left before the id changes.
    if (page() == Page::AI)
        m_ai->leave();
    m_tab = id;
    enterPage();
    // Sent after enterPage, so readers find the new form already prepared.
    emit tabChanged();
}

void SettingsModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Showing the window again keeps the Snippets and Quicklinks selections, since enterPage,
    // which clears them, is not run.
    if (!shown) {
        m_general->stopRecording();
    } else if (page() == Page::General) {
        m_general->refresh();
    } else if (page() == Page::Scripts) {
        m_scripts->reload();
    } else if (page() == Page::Dictation) {
        m_dictation->refresh();
    }
    updateTimers();
}

void SettingsModel::enterPage()
{
    switch (page()) {
    case Page::General:
        m_general->refresh();
        break;
    case Page::AI:
        m_ai->enter();
        break;
    case Page::Dictation:
        m_dictation->enter();
        break;
    case Page::Snippets:
        m_snippets->clearSelection();
        break;
    case Page::Quicklinks:
        m_quicklinks->clearSelection();
        break;
    case Page::Scripts:
        m_scripts->reload();
        break;
    default:
        break;
    }
    updateTimers();
}

void SettingsModel::updateTimers()
{
    const auto run = [this](QTimer& timer, Page page) {
        const bool wanted = m_shown && this->page() == page;
        // Starting a running QTimer restarts its interval, so an active one is left to keep its
        // beat.
        if (wanted && !timer.isActive())
            timer.start();
        else if (!wanted)
            timer.stop();
    };
    run(m_generalTimer, Page::General);
    run(m_dictationTimer, Page::Dictation);
}
