// A switch of user with feature pages open, as in tst_accountswitchpages: every page he may not
// open is closed, and every page that stays shows his rights as it does when he opens it
// himself; a button that a stale state left enabled still does nothing for him, and his own
// record offers him nothing he lacks.
#include "accountswitchfixture.h"

class TestAccountSwitchStale : public AccountSwitchFixture
{
    Q_OBJECT
private slots:
    void openPagesShowTheRightsOfAFreshPage();
    void pageTheOperatorMayNotOpenIsClosed();
    void staleStopRecordStopsNothing();
    void ownModifyDialogShowsLackedPrivilegesDisabled();
    void ownModifyDialogGrantsNothingByDefault();
    void privilegeNoChannelBoundsIsDisabled_data();
    void privilegeNoChannelBoundsIsDisabled();
    void staleGroupSortReordersNothing();
};

// Each page left open shows what the same page shows when the operator opens it himself.
void TestAccountSwitchStale::openPagesShowTheRightsOfAFreshPage()
{
    openAllAsSuper();
    switchToOperator();
    for (const QString &kind : allKinds()) {
        QWidget *page = pageOf(*m_window, kind);
        QVERIFY2(page, qPrintable(kind));
        const QStringList kept = controlStates(page);
        m_window->tabWidget()->closePage(page);
        QVERIFY2(!pageOf(*m_window, kind), qPrintable(kind));
        openKind(*m_window, kind);
        QWidget *fresh = pageOf(*m_window, kind);
        QVERIFY2(fresh, qPrintable(kind));
        const QStringList opened = controlStates(fresh);
        if (kept != opened)
            qWarning() << kind << "kept" << kept << "opened" << opened;
        QVERIFY2(kept == opened, qPrintable(kind));
    }
}

void TestAccountSwitchStale::pageTheOperatorMayNotOpenIsClosed()
{
    // The file manager, for the test, only for users who are not operators.
    const QString kind = QStringLiteral("file");
    const FeaturePageKind registered = *FeaturePages::kind(kind);
    FeaturePageKind restricted = registered;
    restricted.mayOpen = [] {
        const ZKUser *user = Model_ServiceLocator::curUser();
        return user && user->Type != ZKUser::Operator;
    };
    QVERIFY(FeaturePages::registerKind(restricted));
    openAllAsSuper();
    QPointer<QWidget> page = pageOf(*m_window, kind);
    QVERIFY(page);
    switchToOperator();
    QVERIFY(!page);
    QVERIFY(!pageOf(*m_window, kind));
    QCOMPARE(m_window->tabWidget()->indexOf(page), -1);
    openKind(*m_window, kind);
    QVERIFY(!pageOf(*m_window, kind));
    // The other pages stay.
    QCOMPARE(m_window->pageList().size(), allKinds().size() - 1);
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    openKind(*m_window, kind);
    QVERIFY(pageOf(*m_window, kind));
    QVERIFY(FeaturePages::registerKind(registered));
}

// A click that reaches the Stop button of a page left from the super user stops nothing.
void TestAccountSwitchStale::staleStopRecordStopsNothing()
{
    openKind(*m_window, QStringLiteral("localrecordschedule"));
    Widget_local_record_RunningInfo *info = runningInfo(pageOf(*m_window, QStringLiteral("localrecordschedule")));
    QVERIFY(info);
    ZKLocalRecordRunningInfoModel *model = info->model();
    ZKLocalRecordStrategy *strategy = ZKRecordScheModelManager::getInstance()->newStrategy(QStringLiteral("Strategy7"));
    QVERIFY(strategy);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    groups->setCurrentRecordStrategy(strategy);
    ZKGroupDevice *device = m_fixture->group->devices().first();
    QVERIFY(groups->setData(groups->indexOfGroupDevice(device), 2, ZKGroupsModel::RecordScheduleRole));
    groups->commitRecordBindingEdits(); // as the strategy page's Save does
    const QList<ZKGroupChannel *> channels = device->channels();
    for (ZKGroupChannel *c : channels)
        if (!model->rows().contains(c))
            model->localRecordStatusChanegeRes(c, new LocalRecordResults);
    QCOMPARE(model->rowCount(), channels.size());
    if (model->headerCheckState() != 1)
        info->onHeaderClicked(0);
    QCOMPARE(model->headerCheckState(), 1);
    info->OnStartCheckedRecord();
    for (ZKGroupChannel *c : channels)
        QVERIFY(c->scheduleStarted);

    switchToOperator();
    info->OnStopCheckedRecord();
    for (ZKGroupChannel *c : channels)
        QVERIFY(c->scheduleStarted);

    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    info->OnStopCheckedRecord();
    for (ZKGroupChannel *c : channels)
        QVERIFY(!c->scheduleStarted);
}

// The operator opens his own record in the account page the super user left open: every
// privilege he lacks is unchecked, and what cannot be granted there is shown disabled.
void TestAccountSwitchStale::ownModifyDialogShowsLackedPrivilegesDisabled()
{
    openKind(*m_window, QStringLiteral("account"));
    QVERIFY(pageOf(*m_window, QStringLiteral("account")));
    switchToOperator();
    Widget_Account_Add editor(AccountRightsFixture::listed(QStringLiteral("op1")));
    QVERIFY(editor.rightsReadOnly());
    ZkRightListWidget *list = editor.privilegeList();
    for (int r = 0; r < list->count(); ++r) {
        QListWidgetItem *item = list->item(r);
        if (item->isHidden())
            continue;
        list->setCurrentRow(r);
        const QString name = item->text();
        QVERIFY2(item->checkState() == Qt::Unchecked, qPrintable(name));
        if (editor.categoryOf(r) == Widget_Account_Add::ModuleCategory)
            QVERIFY2(!(item->flags() & Qt::ItemIsEnabled), qPrintable(name));
        for (ZKGroupChannel *c : m_fixture->channels()) {
            QTreeWidgetItem *channel = editor.channelItem(c);
            QVERIFY2(channel->isDisabled(), qPrintable(name));
            QVERIFY2(channel->data(0, Qt::ForegroundRole).isValid(), qPrintable(name)); // drawn grey
            QCOMPARE(channel->checkState(0), Qt::Unchecked);
        }
        for (ZKDevice *d : m_fixture->devices()) {
            QListWidgetItem *device = editor.deviceItem(d);
            QVERIFY2(!(device->flags() & Qt::ItemIsEnabled), qPrintable(name));
            QCOMPARE(device->checkState(), Qt::Unchecked);
        }
    }
}

// Default Privilege on his own record would tick rights that Save never stores: it is off, and
// a stale click changes nothing.
void TestAccountSwitchStale::ownModifyDialogGrantsNothingByDefault()
{
    ZKGroupChannel *channel = m_fixture->channels().first();
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, channel->ID, {true, false, false, false, false, false, false, false});
    switchToOperator();
    Widget_Account_Add editor(AccountRightsFixture::listed(QStringLiteral("op1")));
    QVERIFY(editor.rightsReadOnly());
    QVERIFY(!editor.defaultButton()->isEnabled());
    const QList<bool> before = editor.workingRight(channel)->rights();
    ZkRightListWidget *list = editor.privilegeList();
    for (int r = 0; r < list->count(); ++r) {
        QListWidgetItem *item = list->item(r);
        if (item->isHidden())
            continue;
        QVERIFY2(!(item->flags() & Qt::ItemIsEnabled), qPrintable(item->text()));
        list->setCurrentRow(r);
        editor.defaultUserRight();
        QCOMPARE(editor.workingRight(channel)->rights(), before);
        // His own channel: shown with what he holds, drawn disabled, and its device and group too.
        if (editor.categoryOf(r) == Widget_Account_Add::ChannelCategory) {
            QTreeWidgetItem *own = editor.channelItem(channel);
            QVERIFY2(own->isDisabled(), qPrintable(item->text()));
            QVERIFY(own->parent()->isDisabled());
            QVERIFY(own->parent()->parent()->isDisabled());
            // Every item of the tree looks disabled, its text too.
            for (ZKGroupChannel *other : m_fixture->channels()) {
                for (QTreeWidgetItem *item = editor.channelItem(other); item; item = item->parent()) {
                    QVERIFY2(item->isDisabled(), qPrintable(item->text(0)));
                    QVERIFY2(item->data(0, Qt::ForegroundRole).isValid(), qPrintable(item->text(0)));
                }
            }
        }
    }
    QCOMPARE(editor.workingRight(channel)->rights(), before);
}

// A user editing another: a channel privilege that he holds on no channel is no offer.
void TestAccountSwitchStale::privilegeNoChannelBoundsIsDisabled_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("row");
    QTest::newRow("PTZ control") << 1 << 1;
    QTest::newRow("capture") << 2 << 2;
    QTest::newRow("local playback") << 7 << 7;
}

void TestAccountSwitchStale::privilegeNoChannelBoundsIsDisabled()
{
    QFETCH(int, flag);
    QFETCH(int, row);
    QList<bool> flags(8, true);
    flags[flag] = false;
    for (ZKGroupChannel *c : m_fixture->channels())
        AccountRightsFixture::setChannelRow(m_fixture->admin->ID, c->ID, flags);
    QVERIFY(AccountRightsFixture::login(QStringLiteral("admin1")));
    {
        Widget_Account_Add editor(AccountRightsFixture::listed(QStringLiteral("op1")));
        QVERIFY(!editor.rightsReadOnly());
        ZkRightListWidget *list = editor.privilegeList();
        for (int r = 1; r < 8; ++r)
            QCOMPARE(bool(list->item(r)->flags() & Qt::ItemIsEnabled), r != row);
        editor.defaultUserRight();
        for (ZKGroupChannel *c : m_fixture->channels())
            QVERIFY(!editor.workingRight(c)->rights().value(flag));
    }
}

// Sorting the groups reorders the one tree every user sees: a stale click without the group
// right leaves the order.
void TestAccountSwitchStale::staleGroupSortReordersNothing()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // Added last, sorted first.
    ZKGroup *alpha = groups->addGroup(QStringLiteral("Alpha"));
    QVERIFY(alpha);
    const QList<ZKGroup *> before = groups->groups();
    QCOMPARE(before.last(), alpha);
    openKind(*m_window, QStringLiteral("import"));
    auto *page = qobject_cast<Widget_Wizard_ImportGroup *>(pageOf(*m_window, QStringLiteral("import")));
    QVERIFY(page);
    switchToOperator();
    page->GroupSortClicked();
    QCOMPARE(groups->groups(), before);
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    page->GroupSortClicked();
    QCOMPARE(groups->groups().first(), alpha);
    QCOMPARE(groups->deleteItem(groups->indexOfGroup(alpha)), 0);
}

QTEST_MAIN(TestAccountSwitchStale)
#include "tst_accountswitchstale.moc"
