/*
 * Ties a toast message to the control it answers, so that the message helper can choose its place.
 */
#include "clickanswer.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "device/session/zksubsystemhooks.h"

void ClickAnswer::show(QWidget *control, const QString &text, const QList<QWidget *> &named, const QRect &part)
{
    // Declared first as a named local, it stays alive until the toast call returns.
    const Model_MsgHelper::Answer answer(Model_ServiceLocator::msgHelper(), control, part, named);
    subsystemHooks()->toast(text);
}
