#pragma once

#include "LauncherCore/AI/AIMessage.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One turn of the chat as the chat view shows it (AIChatModel::Turn).
struct AIChatTurn {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(bool isUser READ isUser)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString shownText READ shownText)

public:
    QUuid id;
    AIMessage::Role role = AIMessage::Role::user;
    QString text;                   // what is sent, or the answer so far
    std::optional<QString> display; // user turns: what the bubble shows and the title uses
    QList<QByteArray> images;       // user turns

    bool isUser() const { return role == AIMessage::Role::user; }
    QString shownText() const { return display.value_or(text); }
    bool operator==(const AIChatTurn&) const = default;
};

Q_DECLARE_METATYPE(AIChatTurn)
