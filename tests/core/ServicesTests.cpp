// Services with an owner: scopes, component trees on their own services, timers that never
// outlive their service.

#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Dotlume/Description.h"
#include "TestSupport.h"

namespace dotlume {
namespace {

// Services told apart by everything they serve: title, scheme, font metrics.
std::shared_ptr<TServices> Marked(const std::string& title, TColor btnFace, int advance)
{
    auto s = std::make_shared<TServices>();
    s->Application().SetTitle(title);
    TColorScheme scheme = ClassicColorScheme();
    scheme[static_cast<int>(TSysColor::BtnFace)] = btnFace;
    s->SetColorScheme(scheme);
    s->SetFontEngine(std::make_shared<TFixedFontEngine>(advance, 2 * advance));
    return s;
}

// What the free functions reach at this point.
struct Reached {
    TServices* Services;
    std::string Title;
    TColor BtnFace;
    int TextWidth;
    ITimerService* Timers;
    TManualTimerService* Clock;
};

Reached Reach()
{
    return {&CurrentServices(), Application().Title(), ColorToRGB(clBtnFace), FontEngine().TextWidth({}, "ab"),
            &TimerService(), &ManualTimerService()};
}

void ExpectReached(const Reached& r, TServices& s, const std::string& title, TColor btnFace, int width)
{
    EXPECT_EQ(r.Services, &s) << title;
    EXPECT_EQ(r.Title, title);
    EXPECT_EQ(r.BtnFace, btnFace) << title;
    EXPECT_EQ(r.TextWidth, width) << title;
    EXPECT_EQ(r.Timers, &s.TimerService()) << title;
    EXPECT_EQ(r.Clock, &s.ManualClock()) << title;
}

TEST(ServicesScope, NestsAndRestoresWhatWasInForce)
{
    TServices& outside = CurrentServices();
    EXPECT_EQ(&outside, DefaultServices().get());
    const auto a = Marked("A", clRed, 3), b = Marked("B", clBlue, 5);
    {
        const TServicesScope inA(a);
        ExpectReached(Reach(), *a, "A", clRed, 6);
        {
            const TServicesScope inB(b);
            ExpectReached(Reach(), *b, "B", clBlue, 10);
            const TServicesScope inAAgain(a);
            ExpectReached(Reach(), *a, "A", clRed, 6);
        }
        ExpectReached(Reach(), *a, "A", clRed, 6);
    }
    EXPECT_EQ(&CurrentServices(), &outside);

    // Scopes held on the heap may end out of order: each inner one then falls back to what was
    // in force before the one that ended.
    auto first = std::make_unique<TServicesScope>(a);
    auto second = std::make_unique<TServicesScope>(b);
    first.reset();
    EXPECT_EQ(&CurrentServices(), b.get());
    second.reset();
    EXPECT_EQ(&CurrentServices(), &outside);

    EXPECT_THROW(TServicesScope(std::shared_ptr<TServices>()), std::invalid_argument);
    EXPECT_EQ(&CurrentServices(), &outside);
}

// A scope that a thread hands to another to end: its own thread goes back to what was in force
// before it (no freed scope stays in force there), and the slip is reported once.
TEST(ServicesScope, EndedOnAnotherThreadIsReportedAndMadeSafe)
{
    const auto a = Marked("A", clRed, 3);
    const auto b = Marked("B", clBlue, 5);
    auto scope = std::make_unique<TServicesScope>(a);
    const TServicesScope inner(b);
    std::thread([&] { scope.reset(); }).join();
    EXPECT_EQ(a->Application().RecordedErrors(),
              std::vector<std::string>{"TServicesScope: ended on another thread than the one it began on"});
    ExpectReached(Reach(), *b, "B", clBlue, 10);
    {
        const TServicesScope again(b);
        TComponent made(nullptr);
        EXPECT_EQ(&made.Services(), b.get());
    }
    auto last = std::make_unique<TServicesScope>(a);
    std::thread([&] { last.reset(); }).join();
    ExpectReached(Reach(), *b, "B", clBlue, 10);
    TComponent made(nullptr); // the scope's services went with it: no use after free here
    EXPECT_EQ(&made.Services(), b.get());
}

TEST(ServicesScope, MessagesAndErrorsGoToTheApplicationInForce)
{
    const auto a = std::make_shared<TServices>();
    const std::size_t defaultDialogs = DefaultServices()->Application().RecordedDialogs().size();
    {
        const TServicesScope scope(a);
        EXPECT_EQ(MessageDlg("to a", mtWarning, {mbOK}), mrOk);
            Application().Guard([] { throw Exception("failed in a"); });
    }
    ASSERT_EQ(a->Application().RecordedDialogs().size(), 1u);
    EXPECT_EQ(a->Application().RecordedDialogs()[0].Text, "to a");
    EXPECT_EQ(a->Application().RecordedErrors(), std::vector<std::string>{"failed in a"});
    EXPECT_EQ(DefaultServices()->Application().RecordedDialogs().size(), defaultDialogs);
}

class Services : public PlatformTest {};

TEST_F(Services, ComponentsTakeTheirOwnersServicesOrThoseInForce)
{
    auto a = Marked("A", clRed, 3);
    const auto b = Marked("B", clBlue, 5);
    std::unique_ptr<TComponent> root;
    {
        const TServicesScope scope(a);
        root = std::make_unique<TComponent>(nullptr);
    }
    EXPECT_EQ(&root->Services(), a.get());
    const TServicesScope scope(b);
    auto* child = new TComponent(root.get());
    auto* timer = new TTimer(child);
    TTimer loose(nullptr);
    EXPECT_EQ(&child->Services(), a.get());
    EXPECT_EQ(timer->Service(), &a->ManualClock());
    EXPECT_EQ(loose.Service(), &b->ManualClock());

    // The tree keeps its services alive after everyone else let go of them.
    TServices* const raw = a.get();
    const std::weak_ptr<TServices> watch = a;
    a.reset();
    ASSERT_FALSE(watch.expired());
    std::vector<Reached> seen;
    timer->SetInterval(5);
    timer->SetOnTimer([&](TObject*) { seen.push_back(Reach()); });
    raw->ManualClock().Advance(5);
    ASSERT_EQ(seen.size(), 1u);
    ExpectReached(seen[0], *raw, "A", clRed, 6);
    EXPECT_EQ(&CurrentServices(), b.get());
    root.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(Services, AnErrorInATickGoesToItsTreesApplication)
{
    const auto a = std::make_shared<TServices>();
    std::unique_ptr<TComponent> root;
    {
        const TServicesScope scope(a);
        root = std::make_unique<TComponent>(nullptr);
    }
    auto* t = new TTimer(root.get());
    t->SetInterval(10);
    t->SetOnTimer([](TObject*) { throw Exception("tick failed"); });
    a->ManualClock().Advance(10); // moved with the fixture's services in force
    EXPECT_EQ(a->Application().RecordedErrors(), std::vector<std::string>{"tick failed"});
    EXPECT_TRUE(services->Application().RecordedErrors().empty());
}

TEST_F(Services, ATickMayDestroyTheTreeThatHeldTheClocksServices)
{
    TManualTimerService* clock = nullptr;
    TComponent* root = nullptr;
    std::weak_ptr<TServices> watch;
    {
        const auto own = std::make_shared<TServices>();
        clock = &own->ManualClock();
        watch = own;
        const TServicesScope scope(own);
        root = new TComponent(nullptr);
    }
    // The tree is all that holds the services, and so the clock moved below.
    int fired = 0;
    for (int i = 0; i < 3; ++i) {
        auto* t = new TTimer(root);
        t->SetInterval(1);
        t->SetOnTimer([&](TObject*) {
            ++fired;
            delete root;
        });
    }
    clock->Advance(5);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(watch.expired());
}

TEST_F(Services, AServiceThatGoesDisarmsItsTimers)
{
    auto clock = std::make_shared<TManualTimerService>();
    services->SetTimerService(clock);
    int fired = 0;
    TTimer t(nullptr);
    t.SetInterval(10);
    t.SetOnTimer([&](TObject*) { ++fired; });
    auto d = std::make_unique<TDotlume>(nullptr);
    auto* a = new TVEDIridozav(d.get());
    a->Code().Add("[HorzScroll(1); ]");
    d->SetVEDIridozav(a);
    d->SetAnimationDelay(10);
    d->SetAnimationRepeating(true);
    d->SetAnimationEnabled(true);
    services->SetTimerService(nullptr);
    TTimer later(nullptr); // binds to what is chosen now
    EXPECT_EQ(later.Service(), &services->ManualClock());
    EXPECT_EQ(t.Service(), clock.get());

    clock->Advance(20);
    EXPECT_EQ(fired, 2);
    const auto painted = d->PresentCount();
    clock.reset();

    // The timers forget the service and do nothing from now on; nothing touches the dead one.
    EXPECT_EQ(t.Service(), nullptr);
    EXPECT_EQ(d->AnimationTimer().Service(), nullptr);
    t.SetInterval(5);
    t.SetEnabled(false);
    t.SetEnabled(true);
    t.SetOnTimer([&](TObject*) { ++fired; });
    t.Fire();
    EXPECT_EQ(fired, 2);
    d->SetAnimationDelay(20);
    d->SetAnimationEnabled(false);
    d->SetAnimationEnabled(true);
    services->ManualClock().Advance(100);
    EXPECT_EQ(d->PresentCount(), painted);
    d.reset();
}

// A display whose animator scrolls it one dot per tick, made on services of its own.
struct Board {
    explicit Board(std::shared_ptr<TServices> s) : services(std::move(s))
    {
        const TServicesScope scope(services);
        display = std::make_unique<TDotlume>(nullptr);
        auto* animator = new TVEDIridozav(display.get());
        animator->Code().Add("[HorzScroll(1); ]");
        animator->SetOnLineExecuted([this](TVEDIridozav*, std::uint16_t) { ticks.push_back(&CurrentServices()); });
        display->SetVEDIridozav(animator);
        display->SetVisible(false); // no paint wraps the scroll offset
        display->SetAnimationDelay(10);
        display->SetAnimationRepeating(true);
        display->SetAnimationEnabled(true);
    }
    TManualTimerService& Clock() { return services->ManualClock(); }

    std::shared_ptr<TServices> services;
    std::unique_ptr<TDotlume> display;
    std::vector<TServices*> ticks;
};

TEST_F(Services, AChosenTimerServiceRunsOnlyTheChosenTimers)
{
    auto clock = std::make_shared<TManualTimerService>();
    auto chosen = std::make_shared<TChosenTimerService>(clock);
    services->SetTimerService(chosen);
    int firedA = 0, firedB = 0, firedC = 0;
    TTimer a(nullptr), b(nullptr);
    a.SetOnTimer([&](TObject*) { ++firedA; });
    b.SetOnTimer([&](TObject*) { ++firedB; });
    a.SetInterval(10); // armed before the choice: runs once chosen, counting from the choice
    b.SetInterval(10);
    clock->Advance(5);
    chosen->Choose(a);
    chosen->Chosen();
    TTimer c(nullptr); // armed after the choosing: held still
    c.SetOnTimer([&](TObject*) { ++firedC; });
    c.SetInterval(1);
    clock->Advance(5);
    EXPECT_EQ(firedA, 0);
    clock->Advance(100);
    EXPECT_EQ(firedA, 10);
    EXPECT_EQ(firedB, 0);
    EXPECT_EQ(firedC, 0);
    a.SetEnabled(false);
    clock->Advance(100);
    EXPECT_EQ(firedA, 10);
}

TEST_F(Services, TwoDisplaysOnTwoClocksTickIndependently)
{
    Board one(std::make_shared<TServices>()), two(std::make_shared<TServices>());
    one.Clock().Advance(30);
    EXPECT_EQ(one.display->ScrollX(), 3);
    EXPECT_EQ(two.display->ScrollX(), 0);
    two.Clock().Advance(10);
    EXPECT_EQ(one.display->ScrollX(), 3);
    EXPECT_EQ(two.display->ScrollX(), 1);
    // The fixture's clock, in force here, moves neither.
    ManualTimerService().Advance(100);
    EXPECT_EQ(one.display->ScrollX(), 3);
    EXPECT_EQ(two.display->ScrollX(), 1);
    EXPECT_EQ(one.ticks, std::vector<TServices*>(3, one.services.get()));
    EXPECT_EQ(two.ticks, std::vector<TServices*>(1, two.services.get()));
}

TEST_F(Services, ADisplayPaintsAndTalksOnItsOwnServicesWhateverIsInForce)
{
    const auto own = Marked("Own", clRed, 3);
    std::unique_ptr<TDotlume> d;
    {
        const TServicesScope scope(own);
        d = std::make_unique<TDotlume>(nullptr);
    }
    // Everything below runs with the fixture's services in force.
    d->SetBorderStyle(bsNone);
    d->SetColor(clBtnFace);
    d->SetPixelOff(clBtnFace);
    d->Lines().SetStrings({"ab"});
    EXPECT_EQ(d->TextImage().Width(), 6); // two cells of the own engine's 3 pixels
    EXPECT_EQ(d->TextImage().Height(), 6);
    d->Paint();
    EXPECT_EQ(d->Surface().Pixel(0, 0), clRed);
    EXPECT_EQ(d->DotOffColor(), clBtnFace);

    d->SetPixelSize(pixCustom);
    d->SetPixelWidth(0);
    ASSERT_EQ(own->Application().RecordedDialogs().size(), 1u);
    EXPECT_EQ(own->Application().RecordedDialogs()[0].Text, "Value must be between 1 and 255.");
    EXPECT_TRUE(services->Application().RecordedDialogs().empty());

    auto* a = new TVEDIridozav(d.get());
    a->Code().Add("[HorzScroll(z); ]");
    d->SetVEDIridozav(a);
    d->SetAnimationEnabled(true);
    own->ManualClock().Advance(d->AnimationDelay());
    EXPECT_EQ(own->Application().RecordedErrors().size(), 1u);
    EXPECT_TRUE(services->Application().RecordedErrors().empty());
    EXPECT_FALSE(d->AnimationEnabled());
}

// Refuses to arm any timer.
class NoTimers : public ITimerService {
public:
    void Arm(TTimer&, std::uint32_t) override { throw EOutOfResources("no timer left"); }
    void Disarm(TTimer&) override {}
};

TEST_F(Services, ADescriptionRehearsesOnItsOwnersServices)
{
    const auto own = std::make_shared<TServices>();
    own->SetFontEngine(std::make_shared<TFixedFontEngine>(6, 10));
    std::unique_ptr<TComponent> root;
    {
        const TServicesScope scope(own);
        root = std::make_unique<TComponent>(nullptr);
    }
    auto* d = new TDotlume(root.get());
    d->SetName("D");
    own->SetTimerService(std::make_shared<NoTimers>());
    // The new display's timer would fail on the owner's services after D had changed; the
    // rehearsal finds it first, whatever is in force.
    const std::string text = R"({"components": [
      {"name": "D", "class": "TDotlume", "properties": {"Color": "clRed"}},
      {"name": "E", "class": "TDotlume", "properties": {"AnimationEnabled": true}}]})";
    EXPECT_THROW(LoadDescription(text, root.get(), {{"D", d}}), EDescriptionError);
    EXPECT_EQ(d->Color(), clInactiveBorder);
    EXPECT_EQ(root->ComponentCount(), 1);
    // A display made there cannot even start its timer: the rehearsal of a setter fails too.
    EXPECT_THROW(SetDescribedProperty(*d, "Lines", R"(["x"])"), EDescriptionError);
    EXPECT_TRUE(d->Lines().Items().empty());
}

TEST(ServicesGuide, TheExampleRunsAsWritten)
{
    const std::uint64_t defaultNow = ManualTimerService().Now();
    // As docs/user-guide.md shows it, under "A display on a clock of its own".
    auto services = std::make_shared<dotlume::TServices>();
    services->Application().SetOnException([](const std::exception&, const std::string& shown) {
        std::fprintf(stderr, "tick failed: %s\n", shown.c_str());
    });
    std::unique_ptr<dotlume::TComponent> board;
    {
        const dotlume::TServicesScope scope(services); // what is made here runs on services
        board = std::make_unique<dotlume::TComponent>(nullptr);
    }
    auto* display = new dotlume::TDotlume(board.get());
    auto* scroll = new dotlume::TVEDIridozav(board.get());
    scroll->Code().Add("[HorzScroll(-1); ]");
    display->SetVEDIridozav(scroll);
    display->SetAnimationDelay(40);
    display->SetAnimationRepeating(true);
    display->SetAnimationEnabled(true);

    services->ManualClock().Advance(400); // ten ticks of this display, and of no other

    EXPECT_EQ(display->PresentCount(), 10u);
    EXPECT_EQ(&display->Services(), services.get());
    EXPECT_EQ(ManualTimerService().Now(), defaultNow);
}

} // namespace
} // namespace dotlume
