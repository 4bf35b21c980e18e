// Somebody at the keyboard without a plan: random keys and typed lines (player counts,
// names, file names, EXIT) through the real main loop. After every key the board must
// still hold ten pieces of each branch on its holes and the turn must make sense; the
// program must neither crash nor hang, and write no file outside its own folder.
//
// RandomKeys.Short runs in every build. RandomKeys.Full runs only when
// ZIRVANEL_RANDOM_KEYS is set: to a number of keys, or to anything else for a
// million. ZIRVANEL_RANDOM_SEED replaces the fixed seed; a failure prints both.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board_paths.h"
#include "game_test.h"
#include "rules/moves.h"
#include "rules/players.h"
#include "rules/state.h"
#include "screen/boardview.h"
#include "template_board.h"

namespace {

constexpr uint64_t FixedSeed = 0x5A1D2024;
constexpr long ShortRunKeys = 20000;
constexpr long FullRunKeys = 1000000;
// After the last random key, the keys that leave dialogs and quit are bounded too.
constexpr int WindDownLimit = 1000;
// A game that asks for no key in this long has hung; the run is stopped with a report.
constexpr int StallSeconds = 300;
constexpr int ViolationCode = -2000;
constexpr size_t HistoryLength = 60;

std::string Printable(std::string_view presses) {
    std::string out;
    char hex[8];
    for (char c : presses) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte == '\r') {
            out += "\\r";
        } else if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

// What the screen shows, as far as the choice of the next key cares.
enum class Place { Play, FileDialog, PlayerCount, PlayerName, PlayerSummary };

Place SensePlace() {
    if (TextShown(190, 160, "Entrez votre nom de fichier", 15)) return Place::FileDialog;
    if (!TextShown(190, 160, "Entrez le nombre de joueurs ", 15)) return Place::Play;
    if (TextShown(195, 215, "Branche 1", 15)) return Place::PlayerSummary;
    if (TextShown(190, 190, "Nom du joueur ", 15)) return Place::PlayerName;
    return Place::PlayerCount;
}

bool InPlayerDialog(Place place) {
    return place == Place::PlayerCount || place == Place::PlayerName || place == Place::PlayerSummary;
}

// The kinds of key press, and how often each comes in each place (weights in 1/10000).
enum class Kind { Cursor, Five, Enter, Zero, Command, NewGame, Quit, Extended, Byte, Edit, Char, Move, FileLine, CountLine, NameLine, AnyLine };
struct Weight {
    Kind kind;
    int weight;
};
const std::vector<Weight> PlayWeights = {
    {Kind::Cursor, 5600}, {Kind::Five, 1000}, {Kind::Enter, 500}, {Kind::Zero, 600}, {Kind::Command, 500},
    {Kind::NewGame, 8},   {Kind::Quit, 1},    {Kind::Extended, 350}, {Kind::Byte, 300}, {Kind::Edit, 100},
    {Kind::Move, 900},    {Kind::AnyLine, 100},
};
// Now and then somebody plays in earnest for a while, so that games get won too.
const std::vector<Weight> FocusedWeights = {
    {Kind::Move, 8000}, {Kind::Cursor, 800}, {Kind::Five, 200}, {Kind::Command, 200}, {Kind::Extended, 50},
};
constexpr int FocusChance = 10000;      // one play key in this many starts a stretch
constexpr int FocusMeanLength = 15000;  // of about this many keys

const std::vector<Weight> FileDialogWeights = {
    {Kind::FileLine, 5000}, {Kind::Char, 2000}, {Kind::Edit, 900}, {Kind::Enter, 800},
    {Kind::Cursor, 300},    {Kind::Extended, 300}, {Kind::Byte, 300}, {Kind::AnyLine, 400},
};
const std::vector<Weight> CountWeights = {
    {Kind::CountLine, 6000}, {Kind::Char, 1500}, {Kind::Enter, 700}, {Kind::Edit, 500},
    {Kind::Extended, 300},   {Kind::Byte, 300},  {Kind::AnyLine, 700},
};
const std::vector<Weight> NameWeights = {
    {Kind::NameLine, 6000}, {Kind::Char, 1500}, {Kind::Enter, 600}, {Kind::Edit, 600},
    {Kind::Extended, 300},  {Kind::Byte, 300},  {Kind::AnyLine, 700},
};

const std::vector<std::string> FixedFileNames = {
    "A.IND", "a.ind", "save.ind", "SAVE.IND", "Save.Ind", "ZIRVAN2.IND", "zirvan2.ind", "Zirvan2.Ind", "x", "",
    "EXIT", "exit", "Exit", "eXiT", " exit", ".IND", "A.IN", "A.INDX", "B.IND ", " B.IND", "\x82t\x82.ind",
    "\x80\x81.IND", "ZIRVAN2.IND.IND",
};
// Rarer, as they take many keys to type.
const std::vector<std::string> LongFileNames = {std::string(250, 'L') + ".IND", std::string(300, 'M') + ".IND"};
const std::vector<std::string> Counts = {"2", "3", "4", "6", "2", "3", "4", "6", "5", "1", "0", "", "22", "6x",
                                         "x", " 2", "-2", "\x82", "7", "10"};
const std::vector<std::string> FixedNames = {
    "Ann", "Bob", "Cy", "Di", "Ed", "Flo", "", "??", "Jos\x82", "\x80\x81\x82\x83\x84\x85\x86\x87", "A B",
    "EXIT", "12345678901234567890", "123456789012345678901234567890", " ", "\xE1\xE2\xE3",
};
const std::vector<std::string> LongNames = {std::string(255, 'Z'), std::string(400, 'Y')};
const uint8_t ScanCodes[] = {72, 75, 77, 80, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 73, 79, 81, 82, 83, 133, 134};

class RandomTyping {
public:
    RandomTyping(uint64_t seed, long budget, const std::filesystem::path& folder)
        : random_(seed), budget_(budget), folder_(folder), layout_(LoadTemplateBoard()) {
        // How far each hole is from each branch's target point, in steps, and inside
        // the point how shallow it lies, so that pieces fill the point from its tip.
        for (int k = 1; k <= BranchCount; ++k) {
            auto inTarget = [k](int h) { return h > TargetBase(k) && h <= TargetBase(k) + 10; };
            const std::vector<int> toTarget = StepsFrom(inTarget);
            const std::vector<int> fromOutside = StepsFrom([&](int h) { return !inTarget(h); });
            for (int h = 1; h <= HoleCount; ++h)
                remaining_[k][h] = 10 * toTarget[static_cast<size_t>(h)] -
                                   (inTarget(h) ? fromOutside[static_cast<size_t>(h)] : 0);
        }
    }

    // Called each time the game waits for a key: checks the state the last key left,
    // then chooses the next key from what the screen shows now. Once a game is over
    // one key more is queued: the closing screen takes its key without waiting.
    void OnWait() {
        waits.fetch_add(1, std::memory_order_relaxed);
        const Place place = SensePlace();
        const std::string fault = CheckState(place);
        if (!fault.empty()) Stop(fault);
        ++visits_[static_cast<int>(place)];
        if (!(Board == lastBoard_)) ++boardChanges_;
        lastBoard_ = Board;
        if (GameOver && !wasOver_) ++victories_;
        wasOver_ = GameOver;
        // The presses still queued are the last ones added.
        while (static_cast<int>(pending_.size()) > ScriptPressesLeft()) pending_.pop_front();
        while (ScriptPressesLeft() < (GameOver ? 2 : 1)) {
            if (given_ < budget_)
                AddRandom(place);
            else if (windDown_++ < WindDownLimit)
                AddWindDown(place);
            else
                Stop("the game could not be left with EXIT, Enter and Q");
        }
    }

    bool Done() const { return given_ >= budget_; }
    long Given() const { return given_; }
    const std::string& Violation() const { return violation_; }
    std::string Recent() {
        std::lock_guard<std::mutex> lock(historyMutex_);
        std::string text;
        for (const std::string& item : history_) text += "[" + item + "]";
        return text;
    }

    // How far the keys got: waits in each place, and how often the pieces moved.
    std::string Reach() const {
        static const char* const names[] = {"play", "file dialog", "player count", "player name", "summary"};
        std::string text;
        for (int p = 0; p < 5; ++p) text += std::string(names[p]) + " " + std::to_string(visits_[p]) + ", ";
        return text + "board changed " + std::to_string(boardChanges_) + " times, " + std::to_string(victories_) +
               " games won";
    }

    std::atomic<long> waits{0};

private:
    [[noreturn]] void Stop(const std::string& what) {
        violation_ = what + " after key " + std::to_string(given_ - ScriptPressesLeft());
        throw ProgramEnded{ViolationCode, violation_};
    }

    int Below(int n) { return static_cast<int>(random_() % static_cast<uint64_t>(n)); }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
    }
    char Letter(char upper) { return Below(2) ? upper : static_cast<char>(upper - 'A' + 'a'); }

    void Add(std::string_view presses) {
        ScriptType(presses);
        given_ += static_cast<long>(presses.size());
        for (char c : presses) pending_.push_back(c);
        Remember(Printable(presses));
    }
    void AddExtended(uint8_t scanCode) {
        ScriptExtended(scanCode);
        given_ += 1;
        pending_.push_back('\0');
        char text[16];
        std::snprintf(text, sizeof text, "0+%d", scanCode);
        Remember(text);
    }
    void Remember(std::string item) {
        constexpr size_t Longest = 40;
        if (item.size() > Longest) item = item.substr(0, Longest) + "...(" + std::to_string(item.size()) + ")";
        std::lock_guard<std::mutex> lock(historyMutex_);
        history_.push_back(std::move(item));
        if (history_.size() > HistoryLength) history_.pop_front();
    }

    Kind Choose(const std::vector<Weight>& weights) {
        int total = 0;
        for (const Weight& w : weights) total += w.weight;
        int at = Below(total);
        for (const Weight& w : weights) {
            if (at < w.weight) return w.kind;
            at -= w.weight;
        }
        return weights.back().kind;
    }

    // A byte anybody could press, but Q only as rarely as the weights say.
    char AnyByte() {
        for (;;) {
            const char c = static_cast<char>(Below(256));
            if (c != 'q' && c != 'Q') return c;
        }
    }
    char TypedChar() {
        static const std::string high = "\x80\x81\x82\x83\x85\x87\x88\x8A\x8C\x93\x96\xA0\xA4\xE1";
        if (Below(8) == 0) return high[static_cast<size_t>(Below(static_cast<int>(high.size())))];
        for (;;) {
            const char c = static_cast<char>(' ' + Below(95));
            if (c != 'q' && c != 'Q') return c;
        }
    }
    std::string RandomText(int longest) {
        std::string text;
        const int length = Below(longest + 1);
        for (int i = 0; i < length; ++i) text += TypedChar();
        return text;
    }
    // Game files lying in the folder, in any letter case.
    std::string EarlierFileName() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        if (names.empty()) return "A.IND";
        std::sort(names.begin(), names.end());  // the same pick whatever order the folder lists
        std::string name = Pick(names);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z' && Below(2)) c = static_cast<char>(c - 'A' + 'a');
        return name;
    }
    std::string FileNameLine() {
        switch (Below(4)) {
            case 0: return EarlierFileName();
            case 1: {
                // Drawn one after the other, so that every compiler types the same keys.
                const std::string digit = std::to_string(Below(10));
                return "R" + digit + (Below(2) ? ".IND" : ".ind");
            }
            case 2: return Below(20) == 0 ? Pick(LongFileNames) : Pick(FixedFileNames);
            default: return Pick(FixedFileNames);
        }
    }
    std::string NameLine() {
        switch (Below(5)) {
            case 0: return std::string(PlayerNames[1 + Below(MaxPlayers)].view());  // a name taken
            case 1: return RandomText(25);
            case 2: return Below(20) == 0 ? Pick(LongNames) : Pick(FixedNames);
            default: return Pick(FixedNames);
        }
    }

    void AddRandom(Place place) {
        if (place == Place::Play && focusUntil_ < given_ && Below(FocusChance) == 0)
            focusUntil_ = given_ + Below(2 * FocusMeanLength);
        const bool focused = focusUntil_ > given_;
        const std::vector<Weight>& weights = place == Place::FileDialog    ? FileDialogWeights
                                             : place == Place::PlayerCount ? CountWeights
                                             : place == Place::PlayerName  ? NameWeights
                                             : focused                     ? FocusedWeights
                                                                           : PlayWeights;
        switch (Choose(weights)) {
            case Kind::Cursor: Add(std::string(1, "134679"[Below(6)])); break;
            case Kind::Five: Add("5"); break;
            case Kind::Enter: Add("\r"); break;
            case Kind::Zero: Add("0"); break;
            case Kind::Command: Add(std::string(1, Below(5) == 0 ? '?' : Letter("USCU"[Below(4)]))); break;
            case Kind::NewGame: Add(std::string(1, Letter('N'))); break;
            case Kind::Quit: Add(std::string(1, Letter('Q'))); break;
            case Kind::Extended:
                if (Below(4) == 0)
                    AddExtended(static_cast<uint8_t>(Below(256)));
                else
                    AddExtended(ScanCodes[Below(sizeof ScanCodes)]);
                break;
            case Kind::Byte: Add(std::string(1, AnyByte())); break;
            case Kind::Edit: Add(std::string(1, Below(4) == 0 ? '\x1B' : '\b')); break;
            case Kind::Char: Add(std::string(1, TypedChar())); break;
            case Kind::Move:
                if (!AddMove()) Add(std::string(1, "134679"[Below(6)]));
                break;
            case Kind::FileLine: Add(FileNameLine() + "\r"); break;
            case Kind::CountLine: Add(Pick(Counts) + "\r"); break;
            case Kind::NameLine: Add(NameLine() + "\r"); break;
            case Kind::AnyLine:
                switch (Below(3)) {
                    case 0: Add(FileNameLine() + "\r"); break;
                    case 1: Add(Pick(Counts) + "\r"); break;
                    default: Add(NameLine() + "\r"); break;
                }
                break;
        }
    }

    // Steps on the board's lattice from every hole to the nearest hole of a set.
    template <typename InSet>
    std::vector<int> StepsFrom(InSet inSet) const {
        std::vector<int> steps(HoleCount + 1, -1);
        std::vector<int> open;
        for (int h = 1; h <= HoleCount; ++h)
            if (inSet(h)) steps[static_cast<size_t>(h)] = 0, open.push_back(h);
        for (size_t i = 0; i < open.size(); ++i)
            for (int s = 1; s <= 6; ++s) {
                const int next = layout_[open[i]].neighbour[s];
                if (next != NoHole && steps[static_cast<size_t>(next)] < 0) {
                    steps[static_cast<size_t>(next)] = steps[static_cast<size_t>(open[i])] + 1;
                    open.push_back(next);
                }
            }
        return steps;
    }

    // The keys of a legal move of the player at the turn, as a player with a plan types
    // them: mostly the move that brings a piece farthest on towards its target point,
    // at times any move, and now and then a hop confirmed with 0 and its chain closed with 5 where
    // it stands. Only between moves, and when the keys still queued are cursor keys,
    // so that it is known where the cursor will be.
    bool AddMove() {
        if (MoveState != 1 || GameOver || PlayerCount < 2 || Board[1].x == 0) return false;
        int cursor = CursorHole;
        for (char key : pending_) {
            int slot = 0;
            for (int s = 1; s <= 6; ++s)
                if (SlotKeys[s] == key) slot = s;
            if (slot == 0) return false;
            if (Board[cursor].neighbour[slot] != NoHole) cursor = Board[cursor].neighbour[slot];
        }
        struct Candidate {
            int from, to;
            int gain;
        };
        std::vector<Candidate> moves;
        for (int from = 1; from <= HoleCount; ++from) {
            if (!PlayerOwns(Board, BranchOwner, from, CurrentPlayer)) continue;
            const int branch = Board[from].occupant;
            for (int to = 1; to <= HoleCount; ++to)
                if (to != from && Board[to].occupant == EmptyHole &&
                    ValidateMove(Board, static_cast<int16_t>(from), static_cast<int16_t>(to), PieceChosen))
                    moves.push_back({from, to, remaining_[branch][from] - remaining_[branch][to]});
        }
        if (moves.empty()) return false;
        Candidate chosen = moves[static_cast<size_t>(Below(static_cast<int>(moves.size())))];
        if (Below(8) != 0)
            for (const Candidate& m : moves)
                if (m.gain > chosen.gain) chosen = m;
        std::string keys = CursorKeys(Board, cursor, chosen.from) + "5" + CursorKeys(Board, chosen.from, chosen.to);
        bool step = false;
        for (int s = 1; s <= 6; ++s) step = step || Board[chosen.from].neighbour[s] == chosen.to;
        keys += !step && Below(3) == 0 ? "05" : "5";
        Add(keys);
        return true;
    }

    // Ends whatever line is being typed, answers the dialog and quits. The names and
    // the letters typed here are no commands, should they reach the board instead.
    void AddWindDown(Place place) {
        std::string name = "~";
        for (int n = windDown_; n > 0; n /= 10) name += "abdefghijk"[n % 10];
        switch (place) {
            case Place::FileDialog: ScriptType("\r" "EXIT\r"); break;
            case Place::PlayerCount: ScriptType("\r" "2\r"); break;
            case Place::PlayerName: ScriptType("\r" + name + "\r"); break;
            case Place::PlayerSummary: ScriptType("x"); break;
            case Place::Play: ScriptType("q"); break;
        }
        Remember("wind down");
    }

    // The invariants of the game state while the game waits for a key.
    std::string CheckState(Place place) const {
        if (MoveState < 1 || MoveState > 3) return "MoveState " + std::to_string(MoveState);
        if (CursorHole < 1 || CursorHole > HoleCount) return "CursorHole " + std::to_string(CursorHole);
        if (Board[1].x == 0) return {};  // no game read yet: the board is still blank
        int pieces[BranchCount + 1] = {};
        for (int h = 1; h <= HoleCount; ++h) {
            const Hole& hole = Board[h];
            if (hole.x != layout_[h].x || hole.y != layout_[h].y || !(hole.neighbour == layout_[h].neighbour))
                return "hole " + std::to_string(h) + " has left its place on the board";
            if (hole.occupant == EmptyHole) continue;
            if (hole.occupant < 1 || hole.occupant > BranchCount)
                return "hole " + std::to_string(h) + " holds " + std::to_string(hole.occupant);
            ++pieces[hole.occupant];
        }
        for (int k = 1; k <= BranchCount; ++k)
            if (pieces[k] != 10) return "branch " + std::to_string(k) + " has " + std::to_string(pieces[k]) + " pieces";
        // The player dialog sets the count and the names while the old game stands.
        if (InPlayerDialog(place)) return {};
        const int n = PlayerCount;
        if (n != 2 && n != 3 && n != 4 && n != 6) return "PlayerCount " + std::to_string(n);
        if (CurrentPlayer < 1 || CurrentPlayer > n) return "CurrentPlayer " + std::to_string(CurrentPlayer);
        if (Winner < 0 || Winner > n) return "Winner " + std::to_string(Winner);
        BranchTable owners{};
        PlayerFlags flags{};
        for (int k = 1; k <= BranchCount; ++k) owners[k] = InactiveBranch;
        AssignBranches(static_cast<int16_t>(n), owners, flags);
        if (!(owners == BranchOwner)) return "BranchOwner is not the table of " + std::to_string(n) + " players";
        for (int i = 1; i <= MaxPlayers; ++i)
            if (StillPlaying[i] > 1 || (i > n && StillPlaying[i] != 0)) return "StillPlaying of " + std::to_string(i);
        if (MoveState >= 2) {
            if (PieceHole < 1 || PieceHole > HoleCount) return "PieceHole " + std::to_string(PieceHole);
            const int branch = Board[PieceHole].occupant;
            if (branch < 1 || branch > BranchCount || BranchOwner[branch] != CurrentPlayer)
                return "the chosen piece at " + std::to_string(PieceHole) + " is not the current player's";
            if (StartHole < 1 || StartHole > HoleCount) return "StartHole " + std::to_string(StartHole);
        }
        // Between the turn's keys, unless the help box covers it, the board shows the
        // game as it stands.
        if (place == Place::Play && !GameOver && !TextShown(190, 270, "Les commandes : ", 15)) return CheckBoardShown();
        return {};
    }

    // Every square in its piece's colour, every ring white but the cursor's, and the
    // red selection ring around the chosen piece only.
    static std::string CheckBoardShown() {
        if (!TextShown(400, 25, PlayerNames[CurrentPlayer].view(), 15)) return "the current player's name is not shown";
        for (int h = 1; h <= HoleCount; ++h) {
            const int cx = Board[h].x + 7, cy = Board[h].y + 8;
            const int square = Board[h].occupant > 0 ? Board[h].occupant : 0;
            if (ScreenPixel(cx, cy - 1) != square) return "the square of hole " + std::to_string(h) + " is wrong";
            const int ring = h == CursorHole ? CursorRingColour : HoleRingColour;
            if (ScreenPixel(cx - HoleRingRadius, cy) != ring) return "the ring of hole " + std::to_string(h) + " is wrong";
            const bool chosen = MoveState >= 2 && h == PieceHole;
            if ((ScreenPixel(cx + SelectionRingRadius, cy) == SelectionRingColour) != chosen)
                return "the selection ring of hole " + std::to_string(h) + (chosen ? " is missing" : " is left over");
        }
        return {};
    }

    std::mt19937_64 random_;
    long budget_;
    long given_ = 0;
    int windDown_ = 0;
    std::filesystem::path folder_;
    BoardHoles layout_;
    BoardHoles lastBoard_{};
    long visits_[5] = {};
    long boardChanges_ = 0;
    long victories_ = 0;
    long focusUntil_ = 0;
    bool wasOver_ = false;
    OneBased<OneBased<int, HoleCount>, BranchCount> remaining_{};
    std::deque<char> pending_;  // the presses added and not yet handed over, 0 for an extended one
    std::string violation_;
    std::mutex historyMutex_;
    std::deque<std::string> history_;
};

// The entries of a folder that a game or its writer could have left there.
std::set<std::string> GameFilesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper.ends_with(".IND") || name.starts_with(".zirvanel-")) names.insert(name);
    }
    return names;
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint64_t SeedFromEnvironment() {
    const char* text = std::getenv("ZIRVANEL_RANDOM_SEED");
    if (text == nullptr || *text == '\0') return FixedSeed;
    return std::strtoull(text, nullptr, 0);
}

class RandomKeys : public GameTest {
protected:
    void Type(long keys) {
        const uint64_t seed = SeedFromEnvironment();
        const std::string replay = "seed " + std::to_string(seed) + " (ZIRVANEL_RANDOM_SEED), " +
                                   std::to_string(keys) + " keys (ZIRVANEL_RANDOM_KEYS)";
        std::printf("random keys: %s\n", replay.c_str());
        const std::set<std::string> aroundBefore = GameFilesIn(folder_.parent_path());
        const std::set<std::string> besideBefore = GameFilesIn(previous_);
        const std::string template_ = FileBytes(folder_ / "ZIRVAN2.IND");

        RandomTyping typing(seed, keys, folder_);
        std::atomic<bool> finished{false};
        std::thread watchdog([&] {
            long seen = -1;
            auto since = std::chrono::steady_clock::now();
            while (!finished.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const long now = typing.waits.load(std::memory_order_relaxed);
                if (now != seen) {
                    seen = now;
                    since = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(StallSeconds)) {
                    std::fprintf(stderr, "random keys: the game hung, %s; last keys: %s\n", replay.c_str(),
                                 typing.Recent().c_str());
                    std::abort();
                }
            }
        });

        const auto start = std::chrono::steady_clock::now();
        int runs = 0;
        for (;;) {
            ++runs;
            StartFreshRun();
            ScriptOnWait([&] { typing.OnWait(); });
            const ProgramEnded ended = RunGame();
            if (!typing.Violation().empty()) {
                ADD_FAILURE() << typing.Violation() << "; " << replay << "; last keys: " << typing.Recent();
                break;
            }
            if (ended.code != 1) {
                ADD_FAILURE() << "the program ended with " << ended.code << " \"" << ended.report << "\" after key "
                              << typing.Given() << "; " << replay << "; last keys: " << typing.Recent();
                break;
            }
            if (typing.Done()) break;
        }
        finished = true;
        watchdog.join();
        ScriptOnWait(nullptr);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("random keys: %ld keys, %d runs, %zu files saved, %.1f s\nrandom keys: waits in %s\n",
                    typing.Given(), runs, GameFilesIn(folder_).size() - 1, seconds, typing.Reach().c_str());

        EXPECT_EQ(GameFilesIn(folder_.parent_path()), aroundBefore) << "a game file beside the game's folder";
        EXPECT_EQ(GameFilesIn(previous_), besideBefore) << "a game file in the folder the tests started in";
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(entry.is_regular_file()) << name;
            EXPECT_TRUE(name.ends_with(".IND")) << "not a saved game: " << Printable(name);
            EXPECT_FALSE(name.starts_with(".zirvanel-")) << "a writer's temporary file left: " << name;
        }
        EXPECT_EQ(FileBytes(folder_ / "ZIRVAN2.IND"), template_) << "the template was written";
    }
};

TEST_F(RandomKeys, Short) { Type(ShortRunKeys); }

TEST_F(RandomKeys, Full) {
    const char* keys = std::getenv("ZIRVANEL_RANDOM_KEYS");
    if (keys == nullptr) GTEST_SKIP() << "set ZIRVANEL_RANDOM_KEYS to a number of keys (or to \"full\") to run it";
    const long count = std::strtol(keys, nullptr, 10);
    Type(count > 0 ? count : FullRunKeys);
}

}  // namespace
