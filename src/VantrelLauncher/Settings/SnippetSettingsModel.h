#pragma once

#include "VantrelLauncher/Settings/PreferenceBindings.h"
#include "VantrelLauncher/Settings/RecordListEditor.h"

#include <optional>

// The Snippets tab: the snippets in stored order, the selected one's fields, and the switch of
// expansion. The preferences save each edit and tell snippet expansion. A keyword another snippet
// already has is not saved (typing it would only ever expand the other one): the field keeps what
// was typed, `keywordProblem` names the other snippet, the snippet keeps the keyword it had when
// it was chosen (the keystrokes on the way may have saved a part of the other's keyword), and the
// keyword is saved once it differs.
class SnippetSettingsModel : public RecordListEditor {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY selectionChanged)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY selectionChanged)
    Q_PROPERTY(QString keywordProblem READ keywordProblem NOTIFY keywordProblemChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY selectionChanged)
    // The plain settings by key, as stored (PreferenceBindings): the expansion switch.
    Q_PROPERTY(QQmlPropertyMap* settings READ settings CONSTANT)

public:
    explicit SnippetSettingsModel(Preferences& preferences, QObject* parent = nullptr);

    QString name() const { return selected().name; }
    // What was typed last, also while it is not saved.
    QString keyword() const;
    QString keywordProblem() const;
    QString text() const { return selected().text; }
    void setName(const QString& value);
    void setKeyword(const QString& value);
    void setText(const QString& value);
    QQmlPropertyMap* settings() { return &m_settings; }

signals:
    void keywordProblemChanged();

protected:
    QList<LabelledRowList::Row> currentRows() const override;
    QUuid append() override;
    void removeAll(const QUuid& id) override;

private:
    Snippet selected() const;
    // The other snippet whose keyword the text is, the first in list order.
    std::optional<Snippet> keywordOwner(const QString& keyword) const;
    void setUnsavedKeyword(std::optional<QString> keyword, const QString& problem);

    // A keyword typed for the selected snippet and held back, with why.
    struct Unsaved {
        QUuid id;
        QString keyword;
        QString problem;
    };
    PreferenceBindings m_settings;
    std::optional<Unsaved> m_unsaved;
    // The selected snippet's keyword when it was chosen.
    QUuid m_chosen;
    QString m_chosenKeyword;
};
