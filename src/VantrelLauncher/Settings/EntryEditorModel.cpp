/*
 * Runs the ways the sheet ends: save() and remove() check their condition, let the subclass change
 * the list through store() or erase(), then emit done, which cancel() emits alone.
 */
#include "VantrelLauncher/Settings/EntryEditorModel.h"

EntryEditorModel::EntryEditorModel(Preferences& preferences, const QString& providerID, const QString& model,
                                   QObject* parent)
    : QObject(parent), m_preferences(preferences), m_choice(preferences, providerID, model, this)
{
}

void EntryEditorModel::save()
{
    if (!canSave())
        return;
    store();
    emit done();
}

void EntryEditorModel::remove()
{
    if (!deletable())
        return;
    erase();
    emit done();
}

void EntryEditorModel::cancel()
{
    emit done();
}
