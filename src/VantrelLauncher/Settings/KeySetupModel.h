#pragma once

#include "LauncherCore/AI/AIProvider.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class Preferences;

// Connects an AI provider from one pasted API key: once typing pauses it guesses which providers
// may own the key, proves the key by listing each one's models, and on the first success keeps
// the key in the keyring, picks a chat model and selects the provider. Also connects the local
// runner, which needs no key.
//
// The key goes only to providers whose key shape it has, and after a rejection by the provider
// whose own prefix it carries, to no other. It is never written to the settings, the log or a
// status text. An answer that arrives after the key changed is dropped.
class KeySetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the view that shows it.")
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(State state READ state NOTIFY statusChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(QStringList worksWith READ worksWith CONSTANT)
    Q_PROPERTY(QUrl freeKeyPage READ freeKeyPage CONSTANT)

public:
    enum class State { Checking, Connected, Failed, Idle };
    Q_ENUM(State)

    struct Status {
        State state = State::Idle;
        QString name;    // Checking: the provider tried; Connected: the provider
        QString model;   // Connected
        QString message; // Failed

        static Status checking(const QString& provider) { return { State::Checking, provider, {}, {} }; }
        static Status connected(const QString& provider, const QString& model) { return { State::Connected, provider, model, {} }; }
        static Status failed(const QString& message) { return { State::Failed, {}, {}, message }; }
        bool operator==(const Status&) const = default;
    };

    // Only a pause this long after the last change of the key sends it anywhere.
    static constexpr std::chrono::milliseconds debounce { 350 };
    static constexpr int minimumKeyCharacters = 20;

    struct Services {
        // The providers a key may go to, in lookup order; empty: the presets, then the user's servers.
        std::function<QList<AIProvider>()> providers;
        // Reads the clipboard's text and hands it over (nothing when it holds no text); empty:
        // nothing is pasted.
        std::function<void(std::function<void(std::optional<QString>)>)> readClipboard;
        // Deletes the clipboard history row holding exactly this text; empty: no history.
        std::function<void(const QString&)> forgetCopiedText;
        // Opens a web page in the browser; empty: the desktop's default browser.
        std::function<void(const QUrl&)> openUrl;
    };

    KeySetupModel(Preferences& preferences, Services services, QObject* parent = nullptr);
    ~KeySetupModel() override;

    QString key() const { return m_key; }
    // Every change starts the check again after the pause; the same text again starts nothing.
    void setKey(const QString& key);

    const Status& status() const { return m_status; }
    State state() const { return m_status.state; }
    // What the status line of the view says.
    QString statusLine() const;

    // The services the detection knows, as the view lists them.
    static QStringList worksWith();
    static QUrl freeKeyPage();
    // The local runner's web site, named when it cannot be reached.
    static QString localRunnerSite();

    // Connects the local runner without a key.
    Q_INVOKABLE void connectOllama();
    // Replaces the key with the clipboard's text, when it holds text.
    Q_INVOKABLE void pasteFromClipboard();
    Q_INVOKABLE void openFreeKeyPage();
    // Back to an empty field and no status, as a newly shown view starts; pending work is dropped.
    Q_INVOKABLE void reset();

signals:
    void keyChanged();
    void statusChanged();

private:
    struct Check {
        QString key;       // trimmed: what is sent and stored
        QString fieldText; // as pasted, for the clipboard history
        QList<AIProvider> candidates;
        qsizetype next = 0;
        QString message;
    };

    QList<AIProvider> providers() const;
    std::optional<AIProvider> provider(const QString& id) const;
    void schedule();
    void cancel();
    void setStatus(Status status);
    void verify();
    void tryNextCandidate(quint64 generation);
    // Stores the key (when given), then the model and the selected provider; nothing is changed
    // when the keyring refuses the key. `done` gets the keyring's message on failure.
    void connectTo(const AIProvider& provider, const std::optional<QString>& key, const QStringList& models,
                 quint64 generation, std::function<void(std::optional<QString> failure)> done);
    // Once the key is in the keyring.
    void connected(const AIProvider& provider, const std::optional<QString>& key, const QStringList& models,
                   std::function<void(std::optional<QString> failure)> done);
    // A fresh object that carries one piece of network work; deleting it aborts the work.
    QObject* newAttempt();

    Preferences& m_preferences;
    Services m_services;
    QString m_key;
    bool m_clearingAfterConnect = false;
    Status m_status;
    QTimer m_debounce;
    std::optional<Check> m_check;
    QPointer<QObject> m_attempt;
    // Bumped by every cancellation; work that finds it changed drops its result.
    quint64 m_generation = 0;
    bool m_answering = false;
};
