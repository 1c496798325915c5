/*
 * Keeps the list of attached clients, calling open() before the first is added and close() after
 * the last is removed.
 */
#include "Platform/Input/KeyListener.h"

KeyListener::~KeyListener() = default;

bool KeyListener::attach(const QObject* client)
{
    // Attaching twice counts once, so a single detach() is enough.
    if (m_clients.contains(client))
        return true;
    if (m_clients.isEmpty() && !open())
        return false;
    m_clients.append(client);
    return true;
}

void KeyListener::detach(const QObject* client)
{
    if (!m_clients.removeOne(client))
        return;
    if (m_clients.isEmpty())
        close();
}
