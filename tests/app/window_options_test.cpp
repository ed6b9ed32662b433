// The window's frame "Search options" on the offscreen platform: where it
// lies, the listening time, the quick search, the adapter choice and the
// networks, each kept in the settings and used after a restart.
#include "scan/device_list.h"
#include "support/named_cases.h"
#include "support/private_network.h"
#include "support/window_fixture.h"

#include <QComboBox>

namespace dz::test {
namespace {

// ---- search options ---------------------------------------------------------------

TEST_F(WindowTest, SearchOptionsLieBelowTheAdvancedControlsWhichKeepTheirPlaces)
{
    auto window = openWindow();
    click(window->control(QStringLiteral("Image7_0")));
    const QRect frame = inWindow(*window, window->control(QStringLiteral("FrameOptions")));
    const QRect frame3 = inWindow(*window, window->control(QStringLiteral("Frame3")));
    const QRect list2 = inWindow(*window, window->control(QStringLiteral("List2")));
    // Frame3 and List2 are pinned to fixed rectangles given in twips, so adding the options frame
    // must leave both where they were.
    EXPECT_EQ(frame3, twipsRect(7080, 6600, 3855, 1095));
    EXPECT_EQ(list2, twipsRect(120, 5640, 6495, 2010));
    // The frame lies below both controls and spans from List2's left edge to Frame3's right edge,
    // so its width is set by the two controls beside it.
    EXPECT_GT(frame.top(), frame3.bottom());
    EXPECT_GT(frame.top(), list2.bottom());
    EXPECT_EQ(frame.left(), list2.left());
    EXPECT_EQ(frame.right(), frame3.right());
    // The advanced view grew by the frame's height, and no more.
    EXPECT_EQ(window->height() - 520, frame.height());
    // Each option lies inside the frame.
    for (const char *name : {"lblAdapter", "cboAdapter", "chkAllNetworks", "chkWholeSubnet", "chkQuickSearch",
                             "chkListen", "cboListenSeconds", "lblListen"})
        EXPECT_TRUE(frame.contains(inWindow(*window, window->control(QLatin1String(name))))) << name;
    // The listening option reads as one line: box, seconds, the rest.
    const QRect listen = inWindow(*window, window->control(QStringLiteral("chkListen")));
    const QRect seconds = inWindow(*window, window->control(QStringLiteral("cboListenSeconds")));
    const QRect rest = inWindow(*window, window->control(QStringLiteral("lblListen")));
    // Equal tops and strictly increasing left and right edges mean box, seconds and label sit side
    // by side without overlap.
    EXPECT_EQ(listen.top(), seconds.top());
    EXPECT_EQ(seconds.top(), rest.top());
    EXPECT_LT(listen.right(), seconds.left());
    EXPECT_LT(seconds.right(), rest.left());
}

// The three windows share one settings store, so what one window saves is what the next window
// loads.
TEST_F(WindowTest, TheListeningTimeIsOffAtFirstThenKeptAndUsedAfterARestart)
{
    {
        auto window = openWindow();
        Form &form = window->form();
        click(window->control(QStringLiteral("Image7_0")));
        // With the box unticked, the mode's listenSeconds is 0 even though a time is preselected
        // in the list.
        EXPECT_EQ(form.chkListen->value(), 0);
        EXPECT_EQ(form.env.mode.listenSeconds, 0);
        QStringList choices;
        for (int i = 0; i < form.cboListenSeconds->count(); ++i) choices << form.cboListenSeconds->item(i);
        EXPECT_EQ(choices, (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                        QStringLiteral("60"), QStringLiteral("90"), QStringLiteral("120")}));
        // The default, 30, is preselected while listening is off, so ticking the box alone gives a
        // 30 s wait.
        EXPECT_EQ(form.cboListenSeconds->item(form.cboListenSeconds->currentIndex()), QStringLiteral("30"));
        // setting() returns "<missing>" for a key absent from the store, which tells a key never
        // written apart from one written empty.
        EXPECT_EQ(setting("Listen"), QStringLiteral("<missing>"));  // loading writes nothing

        // Ticking saves Listen=1 and puts the preselected 30 s into effect right away.
        click(window->control(QStringLiteral("chkListen")));
        EXPECT_EQ(setting("Listen"), QStringLiteral("1"));
        EXPECT_EQ(form.env.mode.listenSeconds, 30);
        auto *box = window->control<QComboBox>(QStringLiteral("cboListenSeconds"));
        ASSERT_NE(box, nullptr);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // test emits it to stand for the user's pick; index 5 is "120".
        box->setCurrentIndex(5);
        emit box->activated(5);
        EXPECT_EQ(setting("ListenSeconds"), QStringLiteral("120"));
        EXPECT_EQ(form.env.mode.listenSeconds, 120);
        // Saving the listening options writes no other key, such as CustomPort.
        EXPECT_EQ(setting("CustomPort"), QStringLiteral("<missing>"));
    }
    {
        // The second window restores both the tick and the 120 s choice from the store.
        auto window = openWindow();
        Form &form = window->form();
        EXPECT_EQ(form.chkListen->value(), 1);
        EXPECT_EQ(window->control<QComboBox>(QStringLiteral("cboListenSeconds"))->currentText(), QStringLiteral("120"));
        EXPECT_EQ(form.env.mode.listenSeconds, 120);
        // Unticked: the time stays kept, the search does not count down.
        click(window->control(QStringLiteral("chkListen")));
        EXPECT_EQ(setting("Listen"), QStringLiteral("0"));
        EXPECT_EQ(form.env.mode.listenSeconds, 0);
        EXPECT_EQ(setting("ListenSeconds"), QStringLiteral("120"));
    }
    // A kept time that is none of the choices gives the default, 30 s.
    store->save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("ListenSeconds"),
                QStringLiteral("9999"));
    // Listen is also set to 1, because an unticked box gives 0 whatever the kept time is; only
    // then does the fallback to 30 s show in listenSeconds.
    store->save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("Listen"), QStringLiteral("1"));
    auto window = openWindow();
    EXPECT_EQ(window->form().env.mode.listenSeconds, 30);
}

TEST_F(WindowTest, ADoubleClickOnAHeardDeviceShowsTheStepsInsteadOfTheBrowser)
{
    auto window = openWindow();
    Form &form = window->form();
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.22"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("Other subnet"),
              QStringLiteral("198.19.5.20"), QString(), QStringLiteral("Ethernet connected"));
    // The note is tied to row index 1, the second device, which has no port, so a double-click
    // there shows the note's text instead of opening a browser.
    form.env.report.heardRows.append(HeardRowNote{1, QStringLiteral("eth0"), QStringLiteral("The steps.")});
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    ASSERT_NE(list, nullptr);
    list->setCurrentItem(list->topLevelItem(1));
    // The double-click signal is emitted directly on row 1, column 1, and the note's text then
    // arrives as the only message.
    emit list->itemDoubleClicked(list->topLevelItem(1), 1);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The steps.")});
}

TEST_F(WindowTest, QuickSearchIsKeptUnderItsOwnKeyAndForOneRunItIsNot)
{
    {
        auto window = openWindow();
        Form &form = window->form();
        EXPECT_FALSE(form.env.mode.quick);
        EXPECT_TRUE(form.env.mode.settleStatus);  // the window shows the wait for the network
        // `dezovirad --quick`: this run only.
        window->frmMain().quickSearchForThisRun();
        EXPECT_TRUE(form.env.mode.quick);
        EXPECT_EQ(form.chkQuickSearch->value(), 1);
        EXPECT_EQ(setting("QuickSearch"), QStringLiteral("<missing>"));
    }
    {
        auto window = openWindow();
        Form &form = window->form();
        EXPECT_FALSE(form.env.mode.quick);
        click(window->control(QStringLiteral("Image7_0")));
        // A click on the box, unlike the one-run switch, saves QuickSearch=1 and writes no
        // neighbouring option key.
        click(window->control(QStringLiteral("chkQuickSearch")));
        EXPECT_EQ(setting("QuickSearch"), QStringLiteral("1"));
        EXPECT_TRUE(form.env.mode.quick);
        EXPECT_EQ(setting("CustomPort"), QStringLiteral("<missing>"));
        EXPECT_EQ(setting("WholeSubnet"), QStringLiteral("<missing>"));
    }
    {
        auto window = openWindow();
        Form &form = window->form();
        // The kept QuickSearch=1 ticks the box and turns on the mode on load; unticking saves 0
        // rather than removing the key.
        EXPECT_EQ(form.chkQuickSearch->value(), 1);
        EXPECT_TRUE(form.env.mode.quick);
        click(window->control(QStringLiteral("Image7_0")));
        click(window->control(QStringLiteral("chkQuickSearch")));
        EXPECT_EQ(setting("QuickSearch"), QStringLiteral("0"));
        EXPECT_FALSE(form.env.mode.quick);
    }
}

namespace {

// The window in a network of its own with two adapters of the benchmarking
// range: eth0 198.18.0.10/24 holding the default route and eth1
// 198.19.0.10/22, each a veth pair whose peer is up (so it has carrier).
// Nothing is sent: only the adapters are read.
class SearchOptions : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        DZ_REQUIRE_NAMESPACES();
        net = std::make_unique<test::PrivateNetwork>();
        ASSERT_TRUE(net->ok()) << net->error().toStdString();
        ASSERT_TRUE(addAdapter(QStringLiteral("eth0"), QStringLiteral("198.18.0.10/24")));
        ASSERT_TRUE(net->ip({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                             QStringLiteral("via"), QStringLiteral("198.18.0.1")}))
            << net->error().toStdString();
        ASSERT_TRUE(addAdapter(QStringLiteral("eth1"), QStringLiteral("198.19.0.10/22")));
    }
    void TearDown() override
    {
        // The private network is released before the base fixture's own teardown runs.
        net.reset();
        WindowTest::TearDown();
    }

    // Builds one veth pair, the adapter plus a peer named with a trailing "p", and brings the peer
    // up, then the adapter, then adds the address. The && chain stops at the first failing step,
    // whose error is reported.
    bool addAdapter(const QString &name, const QString &cidr)
    {
        const QString peer = name + QStringLiteral("p");
        const bool ok = net->ip({QStringLiteral("link"), QStringLiteral("add"), name, QStringLiteral("type"),
                                 QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), peer}) &&
                        net->ip({QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")}) &&
                        net->ip({QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")}) &&
                        net->ip({QStringLiteral("address"), QStringLiteral("add"), cidr, QStringLiteral("dev"), name});
        if (!ok) ADD_FAILURE() << net->error().toStdString();
        return ok;
    }

    // Chooses an item as the user does.
    static void choose(MainWindow &window, int index)
    {
        // An ASSERT failing here returns only from this helper, not from the calling test.
        auto *box = window.control<QComboBox>(QStringLiteral("cboAdapter"));
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    static QStringList items(const Form &form)
    {
        QStringList texts;
        for (int i = 0; i < form.cboAdapter->count(); ++i) texts.append(form.cboAdapter->item(i));
        return texts;
    }

    std::unique_ptr<test::PrivateNetwork> net;
};

}  // namespace

TEST_F(SearchOptions, AdapterChoiceAndBothOptionsSurviveARestart)
{
    {
        auto window = openWindow();
        Form &form = window->form();
        click(window->control(QStringLiteral("Image7_0")));
        // Automatic comes first, then each adapter as its name followed by its address and prefix,
        // in the order listed.
        EXPECT_EQ(items(form), (QStringList{QStringLiteral("Automatic"), QStringLiteral("eth0 198.18.0.10/24"),
                                            QStringLiteral("eth1 198.19.0.10/22")}));
        EXPECT_EQ(form.cboAdapter->currentIndex(), 0);
        // Automatic searches eth0's /24: there is no more of it to sweep.
        EXPECT_FALSE(form.chkWholeSubnet->enabled());
        // Both the form's own state and the Qt widget behind it are disabled.
        EXPECT_FALSE(window->control(QStringLiteral("chkWholeSubnet"))->isEnabled());
        EXPECT_EQ(setting("SearchAdapter"), QStringLiteral("<missing>"));  // loading writes nothing

        // Index 2 is eth1, and only the adapter's name is saved, without its address.
        choose(*window, 2);
        EXPECT_EQ(setting("SearchAdapter"), QStringLiteral("eth1"));
        EXPECT_EQ(form.env.mode.adapter, QStringLiteral("eth1"));
        EXPECT_TRUE(form.chkWholeSubnet->enabled());  // a /22
        click(window->control(QStringLiteral("chkAllNetworks")));
        EXPECT_EQ(setting("AllNetworks"), QStringLiteral("1"));
        click(window->control(QStringLiteral("chkWholeSubnet")));
        EXPECT_EQ(setting("WholeSubnet"), QStringLiteral("1"));
        EXPECT_TRUE(form.env.mode.allNetworks);
        EXPECT_TRUE(form.env.mode.wholeSubnet);
        EXPECT_EQ(setting("CustomPort"), QStringLiteral("<missing>"));
    }
    auto window = openWindow();
    Form &form = window->form();
    // After the restart, the kept name eth1 is matched back to its list index.
    EXPECT_EQ(form.cboAdapter->currentIndex(), 2);
    EXPECT_EQ(window->control<QComboBox>(QStringLiteral("cboAdapter"))->currentText(),
              QStringLiteral("eth1 198.19.0.10/22"));
    EXPECT_EQ(form.chkAllNetworks->value(), 1);
    EXPECT_EQ(form.chkWholeSubnet->value(), 1);
    EXPECT_EQ(form.env.mode.adapter, QStringLiteral("eth1"));
    EXPECT_TRUE(form.env.mode.allNetworks);
    EXPECT_TRUE(form.env.mode.wholeSubnet);
    // No activity line is written, because the kept adapter is present (contrast with the next
    // test).
    EXPECT_EQ(form.txtActivity->text(), QString());
    // The basic view is as it was.
    EXPECT_EQ(window->height(), 372);

    // Automatic with every network takes in eth1's /22 too; Automatic alone
    // only eth0's /24, and the ticked box then counts for nothing.
    choose(*window, 0);
    // Automatic is saved as an empty string, not removed: setting() gives "" here rather than
    // "<missing>".
    EXPECT_EQ(setting("SearchAdapter"), QString());
    // With every network still ticked, Automatic also covers eth1's /22, so the whole-subnet
    // option is enabled and in effect.
    EXPECT_TRUE(form.chkWholeSubnet->enabled());
    EXPECT_TRUE(form.env.mode.wholeSubnet);
    click(window->control(QStringLiteral("Image7_0")));
    click(window->control(QStringLiteral("chkAllNetworks")));
    EXPECT_EQ(setting("AllNetworks"), QStringLiteral("0"));
    EXPECT_FALSE(form.chkWholeSubnet->enabled());
    // The disabled box keeps its tick, yet the mode ignores it: wholeSubnet is false.
    EXPECT_EQ(form.chkWholeSubnet->value(), 1);
    EXPECT_FALSE(form.env.mode.wholeSubnet);
    EXPECT_EQ(form.env.mode.adapter, QString());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(SearchOptions, AKeptAdapterThatIsGoneGivesAutomaticSaysSoAndIsChosenAgainWhenItIsBack)
{
    // The adapter is saved before the window opens, so loading meets a name that no adapter has.
    ASSERT_TRUE(store->save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("SearchAdapter"),
                            QStringLiteral("eth7")));
    auto window = openWindow();
    Form &form = window->form();
    EXPECT_EQ(form.cboAdapter->currentIndex(), 0);
    EXPECT_EQ(form.env.mode.adapter, QString());
    // The fallback is written to the activity log, naming both the missing adapter and the one
    // Automatic uses instead.
    EXPECT_EQ(form.txtActivity->text(),
              QStringLiteral("The adapter chosen before, eth7, is not present: Automatic searches eth0 "
                             "198.18.0.10/24.\r\n"));
    EXPECT_EQ(setting("SearchAdapter"), QStringLiteral("eth7"));  // kept, not overwritten

    // The adapter appears while the window is open, so only reading the adapters again can pick it
    // up.
    ASSERT_TRUE(addAdapter(QStringLiteral("eth7"), QStringLiteral("198.18.8.10/24")));
    click(window->control(QStringLiteral("Image7_0")));  // the advanced view reads the adapters again
    // Being present now, the kept eth7 is chosen again and missingAdapter is cleared.
    EXPECT_EQ(form.cboAdapter->item(form.cboAdapter->currentIndex()), QStringLiteral("eth7 198.18.8.10/24"));
    EXPECT_EQ(form.env.mode.adapter, QStringLiteral("eth7"));
    EXPECT_EQ(form.env.mode.missingAdapter, QString());
    EXPECT_EQ(setting("SearchAdapter"), QStringLiteral("eth7"));
}

}  // namespace
}  // namespace dz::test
