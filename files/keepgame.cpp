// The game in progress kept in REPRISE.IND (or the name this copy holds), written
// through the same safe write as a save and in the same format, so that it loads like
// any save.
#include "files/keepgame.h"

#include <cstdio>

#include "files/fileaccess.h"
#include "files/gamefile.h"
#include "rules/state.h"
#include "screen/backend.h"

namespace {

Text<16> keptName(KeptGameFileName);  // REPRISE.IND until a claim says otherwise
bool failureTold = false;             // since the last write that worked
bool claimLater = false;              // the platform's claim is still to be asked for

// The name of the kept game number n: REPRISE.IND, REPRISE2.IND ...
Text<16> KeptGameName(int n) {
    if (n == 1) return Text<16>(KeptGameFileName);
    char name[16];
    const int length = std::snprintf(name, sizeof name, "REPRISE%d.IND", n);
    return Text<16>(std::string_view(name, static_cast<size_t>(length)));
}

// The number of a kept game's name, letter case aside: 1 for REPRISE.IND, n for
// REPRISEn.IND written the way KeptGameName writes it; 0 for any other name.
int KeptGameNumber(std::string_view name) {
    constexpr std::string_view Stem = "REPRISE", Extension = ".IND";
    if (name.size() < Stem.size() + Extension.size()) return 0;
    auto sameLetters = [](std::string_view a, std::string_view b) {
        for (size_t i = 0; i < a.size(); ++i)
            if ((a[i] >= 'a' && a[i] <= 'z' ? a[i] - 'a' + 'A' : a[i]) != b[i]) return false;
        return true;
    };
    if (!sameLetters(name.substr(0, Stem.size()), Stem) ||
        !sameLetters(name.substr(name.size() - Extension.size()), Extension))
        return 0;
    const std::string_view digits = name.substr(Stem.size(), name.size() - Stem.size() - Extension.size());
    if (digits.empty()) return 1;
    if (digits.size() > 2 || digits[0] == '0') return 0;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 2 && n <= KeptGameNameCount ? n : 0;
}

// Where the lock of the kept game number n lies: a hidden file beside it,
// .REPRISE.IND.lock, .REPRISE2.IND.lock ...
struct LockName {
    char path[24];
    explicit LockName(int n) {
        const Text<16> name = KeptGameName(n);
        std::snprintf(path, sizeof path, ".%.*s.lock", name.length, name.bytes);
    }
};

// Said once, when the game in progress stops being kept, until a write works again.
void TellKeepingFailed() {
    if (failureTold) return;
    failureTold = true;
    char text[160];
    if (keptName.length == 0)
        std::snprintf(text, sizeof text,
                      "La partie en cours n'est pas gard\x82" "e : %d copies du jeu tournent d\x82j\x85 dans ce dossier.",
                      KeptGameNameCount);
    else
        std::snprintf(text, sizeof text,
                      "La partie en cours n'a pas pu \x88tre gard\x82" "e dans %.*s : nouvel essai au prochain coup.",
                      keptName.length, keptName.bytes);
    BackendTell(text);
}

// A claim the platform made later than the start: asked for once the game needs its
// name.
void SettleLaterClaim() {
    if (!claimLater) return;
    claimLater = false;
    ClaimKeptGameName(BackendKeptGameNumber());
}

}  // namespace

void ResetKeptGame() {
    keptName = Text<16>(KeptGameFileName);
    failureTold = false;
    claimLater = false;
}

void ClaimKeptGameName(int claimedNumber) {
    failureTold = false;
    claimLater = claimedNumber == KeptNumberLater;
    if (claimLater) return;
    if (claimedNumber >= 1 && claimedNumber <= KeptGameNameCount) {
        keptName = KeptGameName(claimedNumber);
        return;
    }
    bool anyLock = false;  // some lock could be taken at all in this folder
    for (int n = 1; n <= KeptGameNameCount; ++n) {
        const FileLock got = HoldFileLock(LockName(n).path);
        if (got == FileLock::Held) {
            keptName = KeptGameName(n);
            return;
        }
        anyLock = anyLock || got == FileLock::HeldByAnother;
        // A folder that takes no lock at all (read-only, say) keeps the game as it
        // always has, under REPRISE.IND: no other copy can write there either.
        if (got == FileLock::Impossible && n == 1) break;
    }
    keptName = anyLock ? Text<16>() : KeptGameName(1);
}

std::string_view OwnKeptGameName() {
    SettleLaterClaim();
    return keptName.view();
}

void KeepGameInProgress() {
    SettleLaterClaim();
    const std::string_view name = keptName.view();
    // Nobody asked for this write: it never goes through a link to the template or to
    // a file of another name, which a move would otherwise replace unseen.
    if (name.empty()) {
        TellKeepingFailed();
        return;
    }
    const bool written = !IsTemplateFile(name) && (!GameFileExists(name) || LeadsToFileNamed(name, name)) &&
                         WriteGameFile(Board, name, CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner,
                                       PlayerNames);
    if (written)
        failureTold = false;
    else
        TellKeepingFailed();
}

bool IsKeptGameFile(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    if (KeptGameNumber(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1)) != 0) return true;
    char real[256];
    if (RealOwnName(fileName, real, sizeof real) && KeptGameNumber(real) != 0) return true;
    return IsReservedFile(fileName, KeptGameFileName) ||
           (keptName.length > 0 && IsReservedFile(fileName, keptName.view()));
}
