#pragma once

#include "VantrelLauncher/Settings/KeyEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class Preferences;
struct AIProvider;

// The sheet that adds a server speaking the chat-completions API. Besides its name and address
// it takes what makes the server usable at once: the API key when the server requires one (kept
// in the keyring only, never readable back from here) and the model, picked from the server's
// own list once it answers, else typed. A server without a key is asked for its list after a
// short pause in typing. A key goes to the server only when the user asks: Check, or Add, which
// lists the models with the key first, so a half-typed address never receives it. An answer
// that comes after a newer change is dropped.
class CustomProviderSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the AI tab.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY changed)
    Q_PROPERTY(bool needsKey READ needsKey WRITE setNeedsKey NOTIFY changed)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QStringList models READ models NOTIFY modelsChanged)
    Q_PROPERTY(int modelIndex READ modelIndex NOTIFY changed)
    Q_PROPERTY(QString urlProblem READ urlProblem NOTIFY changed)
    Q_PROPERTY(QString keyProblem READ keyProblem NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    Q_PROPERTY(QString modelStatus READ modelStatus NOTIFY modelsChanged)
    Q_PROPERTY(QString addProblem READ addProblem NOTIFY addProblemChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)

public:
    enum class URLCheck { ok, notURL, notWeb, needsHTTPS };

    static constexpr auto initialBaseURL = "http://localhost:1234/v1";
    static constexpr std::chrono::milliseconds modelLookupPause { 400 };
    static constexpr std::chrono::seconds modelLookupTimeout { 15 };

    struct Services {
        // Deletes the clipboard history row holding exactly this text; empty: no history.
        std::function<void(const QString&)> forgetCopiedText;
    };

    CustomProviderSheetModel(Preferences& preferences, Services services = {}, QObject* parent = nullptr);

    // The address as stored: spaces and tabs, then every "/" trimmed from both ends.
    static QString normalizedBaseURL(const QString& typed);
    // The typed address must parse with a scheme; the stored one must be http or https, and
    // https when a key goes with it, unless the server is on this computer.
    static URLCheck checkURL(const QString& typed, bool needsKey);
    static bool isLoopbackHost(const QString& host);
    // "custom-" and eight lower-case hexadecimal digits of a new random UUID.
    static QString newProviderID();

    QString name() const { return m_name; }
    QString baseURL() const { return m_baseURL; }
    bool needsKey() const { return m_needsKey; }
    bool hasKey() const;
    QString model() const { return m_model; }
    QStringList models() const { return m_models; }
    int modelIndex() const { return int(m_models.indexOf(m_model)); }
    QString urlProblem() const;
    QString keyProblem() const;
    // The server can be asked for its models now, with the key when it needs one.
    bool canCheck() const;
    QString modelStatus() const { return m_modelStatus; }
    QString addProblem() const { return m_addProblem; }
    bool canAdd() const;

    void setName(const QString& value);
    void setBaseURL(const QString& value);
    void setNeedsKey(bool value);
    void setModel(const QString& value);
    // The key is taken, never given back.
    Q_INVOKABLE void setApiKey(const QString& key);
    Q_INVOKABLE void chooseModel(int index);
    // Asks the server for its models now.
    Q_INVOKABLE void checkServer();

    // Stores the server and its model, and emits `done`; when the server needs a key, first asks
    // it for its models with the key (a refusal, or no model at all, stops there) and stores the
    // key. False when the sheet cannot be added (or is being added). The server and the keyring
    // answer later: when either refuses, the sheet says why and nothing is stored. When the
    // selected provider cannot answer, the new server becomes the selected one.
    Q_INVOKABLE bool add();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void modelsChanged();
    void addProblemChanged();
    // The sheet ends: the new provider's id after Add, empty after Cancel.
    void done(const QString& providerID);

private:
    enum class After { nothing, add };

    QString trimmedKey() const { return KeyEntry::trimmed(m_key); }
    void storeKeyAndAdd(const AIProvider& provider);
    void addStored(const AIProvider& provider);
    void scheduleLookup();
    void lookUpModels(After after = After::nothing);
    void dropLookup();
    void setModelStatus(const QString& status);
    void setAdding(bool adding);

    Preferences& m_preferences;
    Services m_services;
    QString m_name;
    QString m_baseURL = QString::fromLatin1(initialBaseURL);
    bool m_needsKey = false;
    QString m_key;
    QString m_model;
    QStringList m_models;
    QString m_modelStatus;
    QString m_addProblem;
    // Add was pressed: the server is being asked with the key, or the key is on its way to the
    // keyring.
    bool m_adding = false;
    // The lookup under way decides whether Add goes on.
    bool m_addAfterLookup = false;
    QTimer m_lookupTimer;
    // Owns the model request under way; deleting it aborts the request and drops its answer.
    QPointer<QObject> m_lookup;
};
