#pragma once

#include "VantrelLauncher/Settings/RecordListEditor.h"

// The Quicklinks tab: the quicklinks in stored order and the selected one's fields. The
// launcher reads the list on every query, so an edit applies to the next one.
class QuicklinkSettingsModel : public RecordListEditor {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY selectionChanged)
    Q_PROPERTY(QString alias READ alias WRITE setAlias NOTIFY selectionChanged)
    Q_PROPERTY(QString templateText READ templateText WRITE setTemplateText NOTIFY selectionChanged)

public:
    explicit QuicklinkSettingsModel(Preferences& preferences, QObject* parent = nullptr);

    QString name() const { return selected().name; }
    QString alias() const { return selected().alias; }
    QString templateText() const { return selected().templateText; }
    void setName(const QString& value);
    void setAlias(const QString& value);
    void setTemplateText(const QString& value);

protected:
    QList<LabelledRowList::Row> currentRows() const override;
    QUuid append() override;
    void removeAll(const QUuid& id) override;

private:
    Quicklink selected() const;
};
