#include "clickanswer.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "device/session/zksubsystemhooks.h"

void ClickAnswer::show(QWidget *control, const QString &text, const QList<QWidget *> &named, const QRect &part)
{
    const Model_MsgHelper::Answer answer(Model_ServiceLocator::msgHelper(), control, part, named);
    subsystemHooks()->toast(text);
}

QPoint ClickAnswer::position(const QRect &area, const QSize &size, const QRect &control, const QList<QRect> &shown,
                             const QList<QRect> &named, const QList<QRect> &clear)
{
    return Model_MsgHelper::besidePosition(area, size, control, shown, clear, named);
}
