#pragma once

#include "LauncherCore/AI/AIProvider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Confirm;
class Preferences;

// One configured provider in the AI tab: whether it is the default, its removal, and the model
// it is used with, picked from the provider's own list once that list has been fetched, else
// typed. The list is fetched when the row is made; the fetch never blocks and is dropped with
// the row.
class ProviderRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the AI tab.")
    Q_PROPERTY(QString providerID READ providerID CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString removeHelp READ removeHelp CONSTANT)
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY defaultChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool usesPicker READ usesPicker NOTIFY modelChanged)
    Q_PROPERTY(QStringList modelOptions READ modelOptions NOTIFY modelChanged)
    Q_PROPERTY(int modelIndex READ modelIndex NOTIFY modelChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    ProviderRowModel(Preferences& preferences, AIProvider provider, Confirm* confirm, QObject* parent = nullptr);

    // The picker's options: the fetched ids, after the current value when they lack it.
    static QStringList pickerOptions(const QString& current, const QStringList& models);

    const AIProvider& provider() const { return m_provider; }
    QString providerID() const { return m_provider.id; }
    QString name() const { return m_provider.name; }
    QString removeHelp() const { return QStringLiteral("Remove ") + m_provider.name; }
    bool isDefault() const;
    QString model() const;
    // Stored as given, the empty string included.
    void setModel(const QString& model);
    bool usesPicker() const { return !m_models.isEmpty(); }
    QStringList models() const { return m_models; }
    QStringList modelOptions() const { return pickerOptions(model(), m_models); }
    int modelIndex() const { return int(modelOptions().indexOf(model())); }
    QString loadError() const { return m_loadError; }
    bool loading() const { return m_loading != nullptr; }

    Q_INVOKABLE void makeDefault();
    Q_INVOKABLE void chooseModel(int optionIndex);
    // Asks first; then forgets the key, the model choice and, for a custom server, the server.
    Q_INVOKABLE bool remove();
    // Fetches the provider's model list again, dropping a fetch still under way.
    Q_INVOKABLE void loadModels();

signals:
    void defaultChanged();
    void modelChanged();
    void loadErrorChanged();
    void loadingChanged();
    // The provider is no longer configured; the tab drops the row.
    void removed();

private:
    void fetchWithKey(const std::optional<QString>& key);

    Preferences& m_preferences;
    AIProvider m_provider;
    Confirm* m_confirm;
    QStringList m_models;
    QString m_loadError;
    // Owns the request under way; deleting it aborts the request and drops its answer.
    QPointer<QObject> m_loading;
};
