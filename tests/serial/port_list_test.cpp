// The port list: the probe run over COM1 to COM12 and the system's ports above them, with its
// messages and its time limit; the default list; the ports' names; the ports this user may not
// open; and the fallback when probing fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/port_entries.h"
#include "core/runtime_error.h"
#include "tests/support/form_fixture.h"

namespace vigie::test {
namespace {

using R = ProbeResult;
using Items = std::vector<std::string>;

// Every box raised by a probe run or a refused port carries this title. The fallback after a
// failing probe uses a different title and is checked in its own test.
const std::string kTitle = "Vigie K7 Updater - Port COM Erreur";
// Expected when the probe found nothing at all. Rows where a port gave another error, or answered
// too slowly, expect no box instead, even with an empty list.
const std::string kNoPort =
    "Aucun port COM n'a été détecté. \r\n"
    "Votre PC peut avoir ses ports COM désactivés.  \r\n"
    "Si votre PC n'a aucun port COM, un adaptateur \r\n"
    "de RS232 à USB est disponible.";
// Expected when at least one port is in use and none is free, as in OnlyAPortInUse. Refused ports
// alone do not raise it.
const std::string kNoFreePort =
    "Aucun port disponible de COM n'a été détecté. \r\n"
    "Veuillez libérer un port Com/Série \r\n"
    "pour utiliser votre VIGIE K7.";
// Expected whenever at least one port is refused for the user's rights. It always carries the
// exclamation flag, and when both boxes show it comes after the no-free-port box.
const std::string kRights =
    "Votre compte n'a pas le droit d'utiliser les ports série de ce PC. \r\n"
    "Pour le lui donner, tapez dans un terminal : \r\n"
    "sudo usermod -aG dialout $USER\r\n"
    "puis fermez votre session et rouvrez-la.";
// The reason shown after the port's name in a refused entry's tooltip, as "COM2 - " followed by
// this text.
const std::string kRefusedTip = "Accès refusé à votre compte (groupe dialout)";
// The tests expect this prefix followed by the refused ports joined as "COM2, COM15", then a
// newline.
const std::string kRefusedLog = "Ports refusés aux droits de l'utilisateur (groupe dialout) : ";

// Builds COM1 to COM12 as the list shows free entries: a leading space, then the number, " 1" to "
// 12". In-use and refused entries instead start with the number itself, as "3 - In Use".
Items defaultList() {
    Items items;
    for (int n = 1; n <= 12; ++n)
        items.push_back(" " + std::to_string(n));
    return items;
}

// One row of the probe table: the fake probe's answers, the system's list and delays as input, and
// the list, selection and box expected.
struct ProbeCase {
    const char* what;
    std::map<int, R> ports;  // the others are absent
    Items items;
    // The expected listIndex is 0 whenever some entry is free, even when the first entry is in use
    // (InUseBelowFreeIsSelected). It is -1 when no entry is free.
    int selected;
    std::string box;                          // "" for none
    // Only entries from 13 to 255 add probes, since 1 to 12 are probed anyway.
    std::vector<int> listed = {};             // the system's list of ports
    // A delay above 1000 ms makes the port silent. Exactly 1000 still counts as an answer, as
    // COM17 shows in SlowPortsAreLeftOutUnlessTheSystemListsThem.
    std::map<int, std::int64_t> delays = {};  // how long a port takes to answer, in ms
};

// Test lists show the row by its description.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.what;
}

// Each row runs on a fresh FormFixture, whose probe_ and platform_ are filled before the single
// toggle.
class PortListProbeRun : public FormFixture, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(PortListProbeRun, ListsWhatTheProbeFound) {
    const ProbeCase& c = GetParam();
    MainForm& form = makeForm();
    probe_.results = c.ports;
    probe_.listed = c.listed;
    probe_.delays = c.delays;
    // Starting unchecked makes the toggle turn the filter on, and that is what starts a probe run.
    // Starting checked gives the default list instead.
    form.portFilterMenu.checked = false;
    // Virtual time is read before the run so the whole run can be bounded below.
    const std::int64_t start = platform_.tick();

    form.togglePortFilter();

    EXPECT_TRUE(form.portFilterMenu.checked);
    // Every port up to 12 and every listed port above, side by side, once.
    std::vector<int> expectedProbes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Expected probe order: 1 to 12 always, then the listed ports above 12 in ascending order,
    // whatever order the system gave. For {27, 3, 15}, 3 is already among 1 to 12, so the probes
    // are 1 to 12, then 15, then 27.
    std::vector<int> above = c.listed;
    std::sort(above.begin(), above.end());
    // Ports above 255 are never probed. In PortsAboveTheHighestAreNotOffered, 256 would answer
    // Opened, yet it gets no probe and no entry.
    for (int n : above)
        if (n > 12 && n <= 255)
            expectedProbes.push_back(n);
    EXPECT_EQ(probe_.probed, expectedProbes);
    // The run passes a single limit of 1000 ms, once, rather than one limit per port.
    EXPECT_EQ(probe_.limits, std::vector<std::int64_t>{1000});
    // However slow the ports, the list is ready within the probes' limit.
    EXPECT_LE(platform_.tick() - start, 1500);
    // The silent ports are named in the log, for support: those the system does not list are
    // left out, those it lists are offered.
    std::string silent, silentPresent;
    // Rebuilds in probe order the two lists of silent ports the log must name. A port is silent
    // only when its delay exceeds 1000 ms, and it goes to silentPresent when the system listed it.
    // In the SlowPorts row, unlisted COM2 gives silent "COM2" and listed COM16 gives silentPresent
    // "COM16", while COM5 (999) and COM17 (1000) are in neither.
    for (int n : expectedProbes) {
        if (!c.delays.count(n) || c.delays.at(n) <= 1000)
            continue;
        std::string& names =
            std::count(c.listed.begin(), c.listed.end(), n) ? silentPresent : silent;
        // Joins the names as "COM2, COM9": the separator goes only before names after the first.
        names += (names.empty() ? "COM" : ", COM") + std::to_string(n);
    }
    const std::string log = readFile(logFile());
    // With no silent port, the log must not speak of silence at all.
    if (silent.empty() && silentPresent.empty()) {
        EXPECT_EQ(log.find("sans réponse"), std::string::npos) << log;
    }
    // Each phrase must appear exactly when its list is non-empty. With an empty list the search is
    // for the bare phrase, so this also checks that the phrase is absent.
    EXPECT_EQ(log.find("laissés hors de la liste : " + silent) != std::string::npos,
              !silent.empty())
        << log;
    EXPECT_EQ(log.find("présents dans la liste du système et proposés comme libres : " +
                       silentPresent) != std::string::npos,
              !silentPresent.empty())
        << log;
    // The comparison covers each entry's text, so it also checks the leading space of free entries
    // and the "N - In Use" form of held ones.
    EXPECT_EQ(form.portList.items, c.items);
    EXPECT_EQ(form.portList.listIndex, c.selected);
    if (c.box.empty()) {
        EXPECT_TRUE(platform_.boxes.empty());
    } else {
        // ASSERT stops here when the count is wrong, before boxes[0] is read.
        ASSERT_EQ(platform_.boxes.size(), 1u);
        EXPECT_EQ(platform_.boxes[0].text, c.box);
        EXPECT_EQ(platform_.boxes[0].flags, mb::OkOnly);
        EXPECT_EQ(platform_.boxes[0].title, kTitle);
    }
}

// Rows are named by their what field, so each shows as its own test. In TwoDigitPorts, COM13 would
// answer Opened, but the system does not list it, so it is never probed and never offered.
INSTANTIATE_TEST_SUITE_P(
    Table, PortListProbeRun,
    ::testing::Values(
        ProbeCase{"TwoFreePorts", {{1, R::Opened}, {3, R::Opened}}, {" 1", " 3"}, 0, ""},
        ProbeCase{"InUseBelowFreeIsSelected",
                  {{1, R::AccessDenied}, {3, R::Opened}},
                  {"1 - In Use", " 3"},
                  0,
                  ""},
        ProbeCase{"NoPortAtAll", {}, {}, -1, kNoPort},
        ProbeCase{"OnlyAPortInUse", {{4, R::AccessDenied}}, {"4 - In Use"}, -1, kNoFreePort},
        ProbeCase{"OtherErrorsAreNeitherListedNorCounted",
                  {{2, R::OtherError}, {7, R::OtherError}},
                  {},
                  -1,
                  ""},
        ProbeCase{"InUseAmongOtherErrors",
                  {{5, R::OtherError}, {6, R::AccessDenied}},
                  {"6 - In Use"},
                  -1,
                  kNoFreePort},
        ProbeCase{"TwoDigitPorts",
                  {{10, R::Opened}, {11, R::AccessDenied}, {12, R::Opened}, {13, R::Opened}},
                  {" 10", "11 - In Use", " 12"},
                  0,
                  ""},
        ProbeCase{"PortsAboveTwelveFollowInOrder",
                  {{3, R::Opened}, {15, R::Opened}, {27, R::AccessDenied}},
                  {" 3", " 15", "27 - In Use"},
                  0,
                  "",
                  {27, 3, 15}},
        ProbeCase{"AListedPortAboveTwelveInUse",
                  {{15, R::AccessDenied}},
                  {"15 - In Use"},
                  -1,
                  kNoFreePort,
                  {15}},
        ProbeCase{"TheOnlyPortIsComFourteen", {{14, R::Opened}}, {" 14"}, 0, "", {14}},
        ProbeCase{"TheOnlyPortIsComFourteenInUse",
                  {{14, R::AccessDenied}},
                  {"14 - In Use"},
                  -1,
                  kNoFreePort,
                  {14}},
        // A port that went away since the system listed it is absent like the others.
        ProbeCase{"AListedPortGoneMeanwhile", {}, {}, -1, kNoPort, {20}},
        ProbeCase{"PortsAboveTheHighestAreNotOffered",
                  {{3, R::Opened}, {256, R::Opened}},
                  {" 3"},
                  0,
                  "",
                  {3, 256, 300}},
        // Ports that take 10 s to answer (a Bluetooth port failing) count as ports that do not
        // answer: neither listed nor counted, unless the system lists them as present: then the
        // user may need them, and they are offered as free.
        ProbeCase{"SlowPortsAreLeftOutUnlessTheSystemListsThem",
                  {{2, R::Opened}, {5, R::Opened}, {16, R::Opened}, {17, R::AccessDenied}},
                  {" 5", " 16", "17 - In Use"},
                  0,
                  "",
                  {16, 17},
                  {{2, 10000}, {16, 10000}, {5, 999}, {17, 1000}}},
        ProbeCase{"APresentPortThatNeverAnswersIsOffered",
                  {{3, R::AccessDenied}},
                  {" 1", "3 - In Use", " 15"},
                  0,
                  "",
                  {1, 3, 15},
                  {{1, 10000}, {15, 10000}}},
        ProbeCase{"APresentPortInUseSlowToAnswerIsOfferedFree",
                  {{2, R::AccessDenied}},
                  {" 2"},
                  0,
                  "",
                  {2},
                  {{2, 5000}}},
        ProbeCase{"SlowPortsDoNotCountAsAbsent", {}, {}, -1, "", {}, {{4, 10000}}},
        ProbeCase{
            "SlowPortsDoNotCountAsInUse", {{4, R::AccessDenied}}, {}, -1, "", {}, {{4, 1001}}},
        ProbeCase{"EveryPortFree",
                  {{1, R::Opened},
                   {2, R::Opened},
                   {3, R::Opened},
                   {4, R::Opened},
                   {5, R::Opened},
                   {6, R::Opened},
                   {7, R::Opened},
                   {8, R::Opened},
                   {9, R::Opened},
                   {10, R::Opened},
                   {11, R::Opened},
                   {12, R::Opened}},
                  defaultList(),
                  0,
                  ""}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.what; });

// Like ProbeCase but without delays. Several boxes may be expected, and the log line of refused
// ports is checked.
struct RefusedCase {
    const char* what;
    std::map<int, R> ports;  // the others are absent
    Items items;
    int selected;
    std::vector<std::string> boxes;  // in the order shown
    std::string logged;              // the refused ports as the log names them
    std::vector<int> listed = {};
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

// Each row runs on a fresh FormFixture, so the once-per-start rights box is always due.
class PortListRefusedRun : public FormFixture, public ::testing::WithParamInterface<RefusedCase> {};

// A port refused for the user's rights is not one another program holds: its own entry, and its
// own box, which tells the fix.
TEST_P(PortListRefusedRun, TellsTheUserWhyAndHowToFixIt) {
    const RefusedCase& c = GetParam();
    MainForm& form = makeForm();
    probe_.results = c.ports;
    probe_.listed = c.listed;
    // The filter starts unchecked, so the toggle probes.
    form.portFilterMenu.checked = false;

    form.togglePortFilter();

    EXPECT_EQ(form.portList.items, c.items);
    EXPECT_EQ(form.portList.listIndex, c.selected);
    std::vector<std::string> texts;
    for (const auto& box : platform_.boxes) {
        texts.push_back(box.text);
        EXPECT_EQ(box.title, kTitle);
        // Only the rights box carries the exclamation flag; every other box is OK only.
        EXPECT_EQ(box.flags, box.text == kRights ? mb::OkOnly | mb::Exclamation : mb::OkOnly);
    }
    // Comparing the texts in order checks that the no-free-port box comes before the rights box in
    // RefusedAndInUseGiveBothBoxes.
    EXPECT_EQ(texts, c.boxes);
    const std::string log = readFile(logFile());
    // The trailing newline in the search makes sure the log names exactly these ports, with
    // nothing after the last one.
    EXPECT_NE(log.find(kRefusedLog + c.logged + "\n"), std::string::npos) << log;
}

// Refused ports count as neither free nor in use: OnlyRefusedPorts expects selection -1 and no
// no-free-port box. In ARefusedPortAboveTwelve, COM1's other error leaves it out, while COM15 is
// probed because the system lists it.
INSTANTIATE_TEST_SUITE_P(Table, PortListRefusedRun,
                         ::testing::Values(RefusedCase{"OnlyRefusedPortsGiveOnlyTheRightsBox",
                                                       {{3, R::RightsDenied}, {7, R::RightsDenied}},
                                                       {"3 - Accès refusé", "7 - Accès refusé"},
                                                       -1,
                                                       {kRights},
                                                       "COM3, COM7"},
                                           RefusedCase{"RefusedBesideAFreePort",
                                                       {{2, R::RightsDenied}, {5, R::Opened}},
                                                       {"2 - Accès refusé", " 5"},
                                                       0,
                                                       {kRights},
                                                       "COM2"},
                                           RefusedCase{"RefusedAndInUseGiveBothBoxes",
                                                       {{4, R::AccessDenied}, {9, R::RightsDenied}},
                                                       {"4 - In Use", "9 - Accès refusé"},
                                                       -1,
                                                       {kNoFreePort, kRights},
                                                       "COM9"},
                                           RefusedCase{"ARefusedPortAboveTwelve",
                                                       {{1, R::OtherError}, {15, R::RightsDenied}},
                                                       {"15 - Accès refusé"},
                                                       -1,
                                                       {kRights},
                                                       "COM15",
                                                       {15}}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.what;
                         });

// The session and the settings read the port's number from the entry, whatever follows it.
TEST(PortEntries, ReadTheLeadingNumberOfEveryKindOfEntry) {
    // Free entries begin with a space and held or refused ones with the digits. Either way only
    // the leading number counts, so "27 - Accès refusé" gives 27.
    const std::pair<std::string, int> entries[] = {
        {" 3", 3}, {"3 - In Use", 3}, {"3 - Accès refusé", 3}, {"27 - Accès refusé", 27}};
    for (const auto& [entry, number] : entries) {
        EXPECT_EQ(portEntryNumber(entry), number) << entry;
        // The digits come back as text without the free entry's leading space: " 3" gives "3".
        EXPECT_EQ(portEntryDigits(entry), std::to_string(number)) << entry;
    }
}

class PortListTest : public FormFixture {};

// Counts occurrences of part in text, overlapping ones included, because each search restarts one
// character after the previous match. For example, "aaa" holds "aa" twice.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Starting checked, the toggle turns the filter off and builds the default list without probing.
// The refused ports are still marked, from probe_.refused, without any port being opened.
TEST_F(PortListTest, TheDefaultListMarksTheRefusedPortsWithoutOpeningAny) {
    MainForm& form = makeForm();
    probe_.listed = {15};
    // COM2 replaces " 2" in place and COM15 is appended because the system lists it. COM40 is
    // neither among 1 to 12 nor listed, so it gets no entry.
    probe_.refused = {2, 15, 40};  // 40 is not offered
    probe_.names = {{15, "USB-SERIAL CH340"}};
    form.portFilterMenu.checked = true;

    form.togglePortFilter();

    Items expected = defaultList();
    // Index 1 is COM2, the second of the twelve default entries.
    expected[1] = "2 - Accès refusé";
    expected.push_back("15 - Accès refusé");
    EXPECT_EQ(form.portList.items, expected);
    // The selection stays on the first entry even with refused ports in the list.
    EXPECT_EQ(form.portList.listIndex, 0);
    EXPECT_TRUE(probe_.probed.empty());
    // The reason follows the port's name, which still tells the user which device it is.
    form.portList.listIndex = 1;
    EXPECT_EQ(form.portList.toolTip(), "COM2 - " + kRefusedTip);
    form.portList.listIndex = 12;
    EXPECT_EQ(form.portList.toolTip(), "USB-SERIAL CH340 (COM15) - " + kRefusedTip);
    form.portList.listIndex = 0;
    EXPECT_EQ(form.portList.toolTip(), "COM1");
    // The log names only refused ports that have an entry, so COM40 is left out.
    EXPECT_NE(readFile(logFile()).find(kRefusedLog + "COM2, COM15\n"), std::string::npos);
    ASSERT_EQ(platform_.boxes.size(), 1u);
    EXPECT_EQ(platform_.boxes[0].text, kRights);
    EXPECT_EQ(platform_.boxes[0].flags, mb::OkOnly | mb::Exclamation);
    EXPECT_EQ(platform_.boxes[0].title, kTitle);
}

// The first list that finds a refused port raises the rights box, and later lists on the same form
// do not. The log line, though, is written for each list.
TEST_F(PortListTest, TheRightsBoxShowsOncePerStart) {
    MainForm& form = makeForm();
    probe_.results = {{3, R::RightsDenied}, {5, R::Opened}};
    probe_.refused = {3};
    form.portFilterMenu.checked = false;

    form.togglePortFilter();  // probed
    // This default list also marks COM3 from probe_.refused and logs it, which is why the count
    // below is three.
    form.togglePortFilter();  // the default list
    form.togglePortFilter();  // probed again

    ASSERT_EQ(form.portList.items, (Items{"3 - Accès refusé", " 5"}));
    form.portList.listIndex = 0;
    EXPECT_EQ(form.portList.toolTip(), "COM3 - " + kRefusedTip);
    ASSERT_EQ(platform_.boxes.size(), 1u);
    EXPECT_EQ(platform_.boxes[0].text, kRights);
    // The log tells every list built, for support.
    EXPECT_EQ(count(readFile(logFile()), kRefusedLog + "COM3\n"), 3u);

    // A start of its own shows it again.
    VirtualPlatform platform(appPath());
    MainForm again(platform, port_, probe_, nullptr);
    again.portFilterMenu.checked = false;
    again.togglePortFilter();
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, kRights);
}

// In-use ports raise neither the rights box nor any dialout line. The following default list, with
// probe_.refused empty, adds none either.
TEST_F(PortListTest, NoRefusedPortNoRightsBoxNorLogLine) {
    MainForm& form = makeForm();
    probe_.results = {{3, R::AccessDenied}, {5, R::Opened}};
    form.portFilterMenu.checked = false;
    form.togglePortFilter();
    form.togglePortFilter();
    EXPECT_TRUE(platform_.boxes.empty());
    EXPECT_EQ(readFile(logFile()).find("groupe dialout"), std::string::npos);
}

// Toggling alternates between the two lists. The probe's record keeps growing across runs: 12
// after the first probe run, still 12 after the default list, 24 after the next probe run.
TEST_F(PortListTest, ChoosingTheItemAgainTogglesBetweenDefaultListAndProbing) {
    MainForm& form = makeForm();
    probe_.results = {{2, R::Opened}};
    form.portFilterMenu.checked = false;
    form.togglePortFilter();
    ASSERT_EQ(form.portList.items, Items{" 2"});

    form.togglePortFilter();  // filter off: the default list, without probing
    EXPECT_FALSE(form.portFilterMenu.checked);
    EXPECT_EQ(form.portList.items, defaultList());
    EXPECT_EQ(form.portList.listIndex, 0);
    EXPECT_EQ(probe_.probed.size(), 12u);

    // New results between runs show the list comes from a fresh probe and not from the previous
    // run.
    probe_.results = {{5, R::Opened}};
    form.togglePortFilter();  // on again: a new probe run
    EXPECT_TRUE(form.portFilterMenu.checked);
    EXPECT_EQ(form.portList.items, Items{" 5"});
    EXPECT_EQ(probe_.probed.size(), 24u);
    EXPECT_TRUE(platform_.boxes.empty());
}

// Listed ports above 12 follow the default twelve in ascending order, 15 then 27. COM3 already has
// its entry.
TEST_F(PortListTest, TheDefaultListOffersTheSystemsPortsAboveTwelveWithoutProbing) {
    MainForm& form = makeForm();
    probe_.listed = {27, 3, 15};
    form.portFilterMenu.checked = true;

    form.togglePortFilter();

    Items expected = defaultList();
    expected.insert(expected.end(), {" 15", " 27"});
    EXPECT_EQ(form.portList.items, expected);
    EXPECT_EQ(form.portList.listIndex, 0);
    EXPECT_TRUE(probe_.probed.empty());
    EXPECT_TRUE(platform_.boxes.empty());
}

// A port with a system name shows "name (COMn)" and a port without one shows its bare COM name.
// The default list keeps one tooltip per entry.
TEST_F(PortListTest, EachEntryTellsThePortsName) {
    MainForm& form = makeForm();
    probe_.listed = {15, 27};
    probe_.names = {{15, "USB-SERIAL CH340"}, {27, "Standard Serial over Bluetooth link"}};
    probe_.results = {{1, R::Opened}, {15, R::Opened}, {27, R::AccessDenied}};
    form.portFilterMenu.checked = false;

    form.togglePortFilter();  // probed
    ASSERT_EQ(form.portList.items, (Items{" 1", " 15", "27 - In Use"}));
    // The index is 0 here, set by the probed list.
    EXPECT_EQ(form.portList.toolTip(), "COM1");  // a port without a name: its device
    form.portList.listIndex = 1;
    EXPECT_EQ(form.portList.toolTip(), "USB-SERIAL CH340 (COM15)");
    form.portList.listIndex = 2;
    EXPECT_EQ(form.portList.toolTip(), "Standard Serial over Bluetooth link (COM27)");

    form.togglePortFilter();  // the default list
    // The twelve default entries plus COM15 and COM27 from the system's list make 14.
    ASSERT_EQ(form.portList.listCount(), 14);
    EXPECT_EQ(form.portList.toolTips.size(), 14u);
    form.portList.listIndex = 12;
    EXPECT_EQ(form.portList.toolTip(), "USB-SERIAL CH340 (COM15)");
    form.portList.listIndex = 13;
    EXPECT_EQ(form.portList.toolTip(), "Standard Serial over Bluetooth link (COM27)");
    // With no selection the tooltip is empty.
    form.portList.listIndex = -1;
    EXPECT_EQ(form.portList.toolTip(), "");
}

// Whether the probe fails at the first, a middle or the last of the twelve ports, the result is
// the same: the default list, one information box, and the filter unchecked.
TEST_F(PortListTest, AFailingProbeFallsBackToTheDefaultList) {
    for (int failAt : {1, 7, 12}) {
        SCOPED_TRACE(failAt);
        FakeProbe failing;
        for (int n = 1; n <= 12; ++n)
            failing.results[n] = n % 2 ? R::Opened : R::AccessDenied;
        failing.failAt = failAt;
        VirtualPlatform platform(appPath());
        // Each round gets its own platform and form, so boxes and list start empty every time.
        MainForm form(platform, port_, failing, nullptr);
        form.portFilterMenu.checked = false;

        form.togglePortFilter();

        ASSERT_EQ(platform.boxes.size(), 1u);
        EXPECT_EQ(platform.boxes[0].text,
                  "Une erreur s'est produite pendant la vérification des ports COM disponibles. "
                  "\r\nChangement à la liste par défaut.");
        // This box is informational and has its own title, unlike the kTitle boxes of the probe
        // table.
        EXPECT_EQ(platform.boxes[0].flags, mb::Information);
        EXPECT_EQ(platform.boxes[0].title, "Vigie Updater");
        // The filter turns back off to match the default list now shown, so the next toggle probes
        // again.
        EXPECT_FALSE(form.portFilterMenu.checked);
        // The entries appended before the failure are gone.
        EXPECT_EQ(form.portList.items, defaultList());
        EXPECT_EQ(form.portList.listIndex, 0);
    }
}

}  // namespace
}  // namespace vigie::test
