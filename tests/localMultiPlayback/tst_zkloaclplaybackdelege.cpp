// The record tree delegate: check boxes only on channel rows (role 33), toggled by a left press
// on the box and nothing else.
#include "localMultiPlayback/zkloaclplaybackdelege.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QtTest>

namespace {
// Holds either a text, on group rows, or the check state as an int on channel rows: 0 unchecked, 1
// partly, 2 checked. Qt::UserRole is 256, so the role number is 257.
constexpr int kCheckRole = Qt::UserRole + 1;
}

// One group row with one channel row below it serves every test. The tests run in declaration
// order and leave their last state in the channel, so a test that depends on the state writes it
// to kCheckRole first.
class tst_ZKLoaclPlayBackDelege : public QObject
{
    Q_OBJECT

    // Exposes the protected option builder.
    struct Delegate : ZKLoaclPlayBackDelege
    {
        // Builds the option a view would pass for a row of 200 by 24 pixels. initFrom() overwrites
        // state and rect, so it has to come before the lines that set them; initStyleOption()
        // comes last and adds what depends on the index.
        QStyleOptionViewItem optionFor(const QModelIndex &index, QWidget *view) const
        {
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.widget = view;
            option.state |= QStyle::State_Enabled;
            option.rect = QRect(0, 0, 200, 24);
            initStyleOption(&option, index);
            return option;
        }
    };

    QStandardItemModel m_model;
    QTreeView m_view;
    Delegate m_delegate;
    QStandardItem *m_group = nullptr;
    QStandardItem *m_channel = nullptr;

private slots:
    void initTestCase()
    {
        m_group = new QStandardItem(QStringLiteral("Gate"));
        m_group->setData(QStringLiteral("UnShowCheckBox"), kCheckRole);
        m_channel = new QStandardItem(QStringLiteral("Channel 1"));
        m_channel->setData(0, kCheckRole);
        // The record tree's flags on every row.
        for (QStandardItem *item : {m_group, m_channel})
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // An item has a valid index only once it belongs to a model, and the model then owns and
        // deletes both items.
        m_group->appendRow(m_channel);
        m_model.appendRow(m_group);
        m_view.setModel(&m_model);
        m_view.setItemDelegate(&m_delegate);
        // setItemDelegate() takes no ownership: the delegate stays a plain member of this object,
        // without a parent.
        QCOMPARE(m_delegate.parent(), nullptr);
    }

    void checkBoxOnlyOnChannelRows()
    {
        // The group row is user-checkable by its flags too, so the missing indicator must come
        // from its role data.
        const QStyleOptionViewItem group = m_delegate.optionFor(m_group->index(), &m_view);
        QVERIFY(!(group.features & QStyleOptionViewItem::HasCheckIndicator));
        m_channel->setData(2, kCheckRole);
        const QStyleOptionViewItem channel = m_delegate.optionFor(m_channel->index(), &m_view);
        QVERIFY(channel.features & QStyleOptionViewItem::HasCheckIndicator);
        QCOMPARE(channel.checkState, Qt::Checked);
        // An invalid index leaves the option as it was.
        const QStyleOptionViewItem none = m_delegate.optionFor(QModelIndex(), &m_view);
        QVERIFY(!(none.features & QStyleOptionViewItem::HasCheckIndicator));
    }

    // The state and after columns are Qt::CheckState numbers; handled is the return value of
    // editorEvent(). An event can be handled and still leave the state alone, as the release row
    // shows.
    void eventsOnAChannelRow_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("eventType");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("onBox");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("after");
        const int press = QEvent::MouseButtonPress;
        QTest::newRow("left press checks") << 0 << press << int(Qt::LeftButton) << true << true << 2;
        QTest::newRow("left press unchecks") << 2 << press << int(Qt::LeftButton) << true << true << 0;
        // Only 2 turns into 0; both 0 and 1 turn into 2.
        QTest::newRow("partly checked becomes checked") << 1 << press << int(Qt::LeftButton) << true << true << 2;
        QTest::newRow("double click toggles") << 0 << int(QEvent::MouseButtonDblClick) << int(Qt::LeftButton) << true << true << 2;
        QTest::newRow("release changes nothing") << 0 << int(QEvent::MouseButtonRelease) << int(Qt::LeftButton) << true << true << 0;
        QTest::newRow("right press ignored") << 0 << press << int(Qt::RightButton) << true << false << 0;
        QTest::newRow("press beside the box ignored") << 0 << press << int(Qt::LeftButton) << false << false << 0;
        // The button and onBox values play no part here, since a key event carries neither.
        QTest::newRow("key press handled, no toggle") << 0 << int(QEvent::KeyPress) << 0 << true << true << 0;
    }

    void eventsOnAChannelRow()
    {
        QFETCH(int, state);
        QFETCH(int, eventType);
        QFETCH(int, button);
        QFETCH(bool, onBox);
        QFETCH(bool, handled);
        QFETCH(int, after);
        // Must precede optionFor(), which reads the role into the option that the box position is
        // then computed from.
        m_channel->setData(state, kCheckRole);
        const QModelIndex index = m_channel->index();
        QStyleOptionViewItem option = m_delegate.optionFor(index, &m_view);
        const QRect box = m_view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &m_view);
        QVERIFY(box.isValid());
        // The miss keeps the height of the box, so only the horizontal distance decides.
        const QPointF where = onBox ? QPointF(box.center()) : QPointF(box.right() + 100, box.center().y());
        std::unique_ptr<QEvent> event;
        if (eventType == QEvent::KeyPress)
            event = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        else
            event = std::make_unique<QMouseEvent>(QEvent::Type(eventType), where, where, Qt::MouseButton(button),
                                                  Qt::MouseButtons(button), Qt::NoModifier);
        QCOMPARE(m_delegate.editorEvent(event.get(), &m_model, option, index), handled);
        QCOMPARE(m_channel->data(kCheckRole).toInt(), after);
    }

    void disabledRowsIgnoreEverything()
    {
        m_channel->setData(0, kCheckRole);
        QStyleOptionViewItem option = m_delegate.optionFor(m_channel->index(), &m_view);
        // optionFor() sets the enabled bit, so it is cleared here to stand for a disabled row.
        option.state &= ~QStyle::State_Enabled;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!m_delegate.editorEvent(&press, &m_model, option, m_channel->index()));
        QCOMPARE(m_channel->data(kCheckRole).toInt(), 0);
    }

    void focusedRowsArePaintedWithoutFocusFrame()
    {
        // Painting a focused row draws the same pixels as painting it unfocused.
        QStyleOptionViewItem option = m_delegate.optionFor(m_channel->index(), &m_view);
        QImage plain(200, 24, QImage::Format_ARGB32);
        QImage focused(200, 24, QImage::Format_ARGB32);
        for (QImage *image : {&plain, &focused}) {
            // A new QImage has uninitialised pixels; without the same fill the comparison would be
            // meaningless.
            image->fill(Qt::white);
            QPainter painter(image);
            // The focus bit goes into a copy, so it is the only difference between the two
            // paintings.
            QStyleOptionViewItem o(option);
            if (image == &focused)
                o.state |= QStyle::State_HasFocus;
            m_delegate.paint(&painter, o, m_channel->index());
        }
        QCOMPARE(plain, focused);
    }
};

// Creates the application object before the test object, which the QTreeView member needs.
QTEST_MAIN(tst_ZKLoaclPlayBackDelege)
#include "tst_zkloaclplaybackdelege.moc"
