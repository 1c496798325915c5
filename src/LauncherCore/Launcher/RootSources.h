#pragma once

#include "LauncherCore/AppIndex/InstalledApp.h"
#include "LauncherCore/Launcher/LauncherActions.h"
#include "LauncherCore/Launcher/RootSource.h"
#include "LauncherCore/Quicklinks/Quicklink.h"
#include "LauncherCore/Scripts/ScriptCommand.h"
#include "LauncherCore/Snippets/Snippet.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CurrencyConverter;
class CurrencyLookup;
class LauncherContext;
class RootRows;

// The sources of the root search, one per kind of result. Each builds its own rows; the rows
// the snippets and files modes share are RootRows'.

// The calculator's answer ("2+2").
class CalculatorSource final : public RootSource {
public:
    CalculatorSource(LauncherContext& context, LauncherHandle launcher);
    std::optional<ResultItem> instantAnswer(const QString& trimmedQuery) override;

private:
    LauncherContext& m_context;
    LauncherHandle m_launcher;
};

// A unit conversion at once, a currency conversion once its rate has come ("100 usd to eur").
class ConversionSource final : public RootSource {
public:
    ConversionSource(LauncherContext& context, LauncherHandle launcher, CurrencyConverter& currency);
    ~ConversionSource() override;
    std::optional<ResultItem> instantAnswer(const QString& trimmedQuery) override;
    // Announces each currency answer; the root list shows it when it is for the typed text.
    CurrencyLookup& currency() const { return *m_currency; }

private:
    ResultItem unitItem(double value, const QString& label, const QString& trimmedQuery) const;
    ResultItem currencyItem(double converted, double amount, const QString& from, const QString& to,
                            const QString& trimmedQuery) const;

    LauncherHandle m_launcher;
    std::unique_ptr<CurrencyLookup> m_currency;
};

// The installed applications, suggested by their usage.
class AppSource final : public RootSource {
public:
    AppSource(LauncherContext& context, LauncherHandle launcher);
    // Called when the list changes, so their ids and titles are prepared once.
    void setApps(const QList<InstalledApp>& apps);

    void begin() override { m_running.reset(); }
    const QList<RootCandidate>& candidates() override { return m_candidates; }
    ResultItem row(qsizetype index) override;
    bool suggestsByUsage() const override { return true; }

private:
    ResultItem item(const InstalledApp& app, bool running) const;

    LauncherContext& m_context;
    LauncherHandle m_launcher;
    QList<InstalledApp> m_apps;
    QList<RootCandidate> m_candidates;
    // The running applications, asked once per search and only when an application row is built.
    std::optional<QSet<QString>> m_running;
};

// The command catalogue's rows, built afresh for every search, suggested by their usage; six of
// them are the empty text's home commands. The catalogue also answers volume phrases ("vol 40").
class CommandSource final : public RootSource {
public:
    // The catalogue's rows, in catalogue order.
    using Items = std::function<QList<ResultItem>()>;
    // The volume answer for the trimmed text, or nothing.
    using VolumeItem = std::function<std::optional<ResultItem>(const QString& trimmedQuery)>;

    // The six commands of the empty search, in catalogue order.
    static const QStringList& homeIDs();

    void setItems(Items items) { m_itemsOf = std::move(items); }
    void setVolumeItem(VolumeItem item) { m_volumeItem = std::move(item); }

    void begin() override { m_loaded = false; }
    std::optional<ResultItem> instantAnswer(const QString& trimmedQuery) override;
    const QList<RootCandidate>& candidates() override;
    ResultItem row(qsizetype index) override;
    bool suggestsByUsage() const override { return true; }
    QList<ResultItem> homeRows() override;

private:
    void load();

    Items m_itemsOf;
    VolumeItem m_volumeItem;
    bool m_loaded = false;
    QList<ResultItem> m_items;
    QList<RootCandidate> m_candidates;
};

// The user's quicklinks, found by name and alias; an alias followed by a text is an answer
// that opens the quicklink for that text ("g cats").
class QuicklinkSource final : public RootSource {
public:
    QuicklinkSource(LauncherContext& context, LauncherHandle launcher);

    void begin() override { m_current.reset(); }
    std::optional<ResultItem> instantAnswer(const QString& trimmedQuery) override;
    const QList<RootCandidate>& candidates() override;
    ResultItem row(qsizetype index) override;

private:
    const QList<Quicklink>& current();
    ResultItem queryItem(const Quicklink& quicklink, const QString& rest) const;
    ResultItem item(const Quicklink& quicklink) const;

    LauncherContext& m_context;
    LauncherHandle m_launcher;
    std::optional<QList<Quicklink>> m_current;
    // Prepared for the list they were made from (compared by its shared data).
    QList<Quicklink> m_prepared;
    QList<RootCandidate> m_candidates;
};

// The script commands of the scripts folder.
class ScriptSource final : public RootSource {
public:
    explicit ScriptSource(LauncherHandle launcher);
    // Called when the folder was read again, so their ids and titles are prepared once.
    void setScripts(const QList<ScriptCommand>& scripts);

    const QList<RootCandidate>& candidates() override { return m_candidates; }
    ResultItem row(qsizetype index) override;

private:
    LauncherHandle m_launcher;
    QList<ScriptCommand> m_scripts;
    QList<RootCandidate> m_candidates;
};

// The user's snippets, found by name and keyword.
class SnippetSource final : public RootSource {
public:
    SnippetSource(LauncherContext& context, const RootRows& rows);

    const QList<RootCandidate>& candidates() override;
    ResultItem row(qsizetype index) override;

private:
    LauncherContext& m_context;
    const RootRows& m_rows;
    // Prepared for the list they were made from (compared by its shared data).
    QList<Snippet> m_prepared;
    QList<RootCandidate> m_candidates;
};
