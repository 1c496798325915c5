#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Preferences;

// The provider and model an AI command or agent runs with, as its editor holds them: an empty
// provider id follows the default provider, an empty model the provider's own model. Choosing
// "Default" keeps a typed model, unused until a provider is chosen again.
class ModelChoiceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by an AI editor.")
    Q_PROPERTY(QStringList providerLabels READ providerLabels NOTIFY optionsChanged)
    Q_PROPERTY(int providerIndex READ providerIndex NOTIFY choiceChanged)
    Q_PROPERTY(QString providerID READ providerID WRITE setProviderID NOTIFY choiceChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY choiceChanged)
    Q_PROPERTY(bool showsModelField READ showsModelField NOTIFY choiceChanged)
    Q_PROPERTY(QString modelPlaceholder READ modelPlaceholder NOTIFY optionsChanged)

public:
    ModelChoiceModel(Preferences& preferences, QString providerID, QString model, QObject* parent = nullptr);

    // "Default (<selected provider>)" first, then the configured providers.
    QStringList providerLabels() const;
    QStringList providerValues() const;
    // -1 when the chosen provider is no longer configured.
    int providerIndex() const { return int(providerValues().indexOf(m_providerID)); }
    QString providerID() const { return m_providerID; }
    void setProviderID(const QString& id);
    QString model() const { return m_model; }
    void setModel(const QString& model);
    bool showsModelField() const { return !m_providerID.isEmpty(); }
    // The model the chosen provider would use; empty when no provider has that id.
    QString modelPlaceholder() const;

    Q_INVOKABLE void chooseProvider(int index);

signals:
    void optionsChanged();
    void choiceChanged();

private:
    Preferences& m_preferences;
    QString m_providerID;
    QString m_model;
};
