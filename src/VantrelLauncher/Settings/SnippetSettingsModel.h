#pragma once

#include "VantrelLauncher/Settings/RecordListEditor.h"

// The Snippets tab: the snippets in stored order, the selected one's fields, and the switch of
// expansion. The preferences save each edit and tell snippet expansion.
class SnippetSettingsModel : public RecordListEditor {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY selectionChanged)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY selectionChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY selectionChanged)
    Q_PROPERTY(bool expansionEnabled READ expansionEnabled WRITE setExpansionEnabled NOTIFY expansionEnabledChanged)

public:
    explicit SnippetSettingsModel(Preferences& preferences, QObject* parent = nullptr);

    QString name() const { return selected().name; }
    QString keyword() const { return selected().keyword; }
    QString text() const { return selected().text; }
    void setName(const QString& value);
    void setKeyword(const QString& value);
    void setText(const QString& value);
    bool expansionEnabled() const;
    void setExpansionEnabled(bool enabled);

signals:
    void expansionEnabledChanged();

protected:
    QList<LabelledRowList::Row> currentRows() const override;
    QUuid append() override;
    void removeAll(const QUuid& id) override;

private:
    Snippet selected() const;
};
