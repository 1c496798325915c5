/*
 * Builds a window with three pill models in fixed states and hands them to a QML scene as its
 * initial properties.
 */
#include "VantrelLauncher/Dictation/DictationPillPreview.h"

#include "VantrelLauncher/Dictation/DictationOverlayModel.h"

#include <QQuickView>

namespace DictationPillPreview {

QQuickView* create(QQmlEngine* engine)
{
    auto* view = new QQuickView(engine, nullptr);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    const auto model = [view](DictationOverlayModel::State state, float level) {
        // Parented to the view, so the models are deleted with the window and need no owner of
        // their own.
        auto* made = new DictationOverlayModel(view);
        made->setState(state);
        made->setLevel(level);
        return QVariant::fromValue<QObject*>(made);
    };
    // Must come before setSource, which creates the root object; initial properties set later
    // would not reach it.
    view->setInitialProperties({
        { QStringLiteral("first"), model(DictationOverlayModel::State::listening(), 0.05f) },
        { QStringLiteral("second"), model(DictationOverlayModel::State::listening(), 0.7f) },
        { QStringLiteral("third"), model(DictationOverlayModel::State::transcribing(), 0) },
    });
    view->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/DictationPillPreview.qml")));
    return view;
}

} // namespace DictationPillPreview
