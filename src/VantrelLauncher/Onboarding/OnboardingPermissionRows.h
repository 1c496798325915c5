#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The rows of the onboarding's permissions page: what each service of the desktop lets Vantrel
// do, whether it is there, and, once the user asked and it is still missing, what to do about it.
class OnboardingPermissionRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Belongs to the onboarding.")

public:
    enum class Id { accessibility, clipboard, systemCommands, screen, bluetooth };
    Q_ENUM(Id)

    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SymbolRole, DetailRole, DoneRole, ProminentRole };

    struct Row {
        Id id;
        QString title;
        QString symbol;
        QString detail;
        bool prominent = false;
        bool done = false;
        // Set when "Allow" found the service still missing: the row then says what to do.
        QString missing;
    };

    explicit OnboardingPermissionRows(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Row& row(Id id) const;
    const QList<Row>& rows() const { return m_rows; }
    // What the row shows under its title.
    static QString shownDetail(const Row& row);

    void setDone(Id id, bool done);
    // Empty once the service is there.
    void setMissing(Id id, const QString& whatToDo);

private:
    qsizetype indexOf(Id id) const;
    void changed(qsizetype index);

    QList<Row> m_rows;
};
