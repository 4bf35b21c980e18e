// The new game's dialog that asks for the number of players and their names, and
// shows who plays which branch.
#include "flow/playerdialog.h"

#include <string_view>

#include "flow/online.h"
#include "rules/players.h"
#include "screen/backend.h"
#include "screen/frame.h"
#include "screen/graphics.h"

namespace {

// A short line of the dialog put together in place, without taking memory.
struct DialogLine {
    char bytes[64];
    int length = 0;

    DialogLine& Append(std::string_view s) {
        for (char c : s)
            if (length < static_cast<int>(sizeof bytes)) bytes[length++] = c;
        return *this;
    }
    DialogLine& AppendDigit(int digit) {
        const char c = static_cast<char>('0' + digit);
        return Append(std::string_view(&c, 1));
    }
    std::string_view View() const { return {bytes, static_cast<size_t>(length)}; }
};

bool IsPlayerCountKey(char c) { return c == '2' || c == '3' || c == '4' || c == '6'; }

int16_t ReadPlayerCount() {
    for (;;) {
        const Text<255> line = ReadLine(255);
        // Only the first character counts; a refused line stays on the screen.
        if (line.length > 0 && IsPlayerCountKey(line.bytes[0])) return static_cast<int16_t>(line.bytes[0] - '0');
    }
}

// Only the names given earlier in this dialog count: those that the entries held
// before it (a replaced game's, the template's, "??") are about to be replaced.
bool IsNameTaken(const NameTable& playerNames, int player, std::string_view line) {
    for (int j = 1; j < player; ++j)
        if (playerNames[j].view() == line) return true;
    return false;
}

}  // namespace

void AskPlayers(BranchTable& branchOwner, int16_t& playerCount, PlayerFlags& stillPlaying,
                NameTable& playerNames) {
    DrawDialogFrame();
    SetColour(15);
    DrawText(190, 160, "Entrez le nombre de joueurs ");
    Bar(180, 170, 450, 175);  // in the frame's checker, like its border
    DrawText(190, 190, "2, 3, 4 ou 6 ?");
    SetTextWindow(25, 14, 55, 22);
    ClearTextWindow();

    playerCount = ReadPlayerCount();

    SetFillPattern(SolidPattern, 3);
    // A game with seats played elsewhere is made on the server, or the names are asked
    // again.
    for (bool asked = false; !asked;) {
        StartTextEntry();
        bool online = false;
        for (int i = 1; i <= playerCount; ++i) {
            ClearTextWindow();
            Bar(190, 185, 355, 200);  // wipes the question or the previous prompt
            DrawText(190, 190, DialogLine().Append("Nom du joueur ").AppendDigit(i).Append(" : ").View());
            // The whole line is compared with the names given so far, before it is cut
            // to a name's length. A friend's seat needs a server that answers.
            Text<255> line = ReadLine(255);
            while (IsNameTaken(playerNames, i, line.view()) || (IsOnlineName(line.view()) && !OnlineServerAnswers())) {
                if (IsOnlineName(line.view()) && !IsNameTaken(playerNames, i, line.view()))
                    BackendTell("Pas de serveur de parties en ligne ici : un nom en @ n'y peut pas jouer.");
                line = ReadLine(255);
            }
            playerNames[i].assign(line.view());
            online = online || IsOnlineName(line.view());
        }
        EndTextEntry();
        asked = online ? CreateOnlineGame(playerCount, playerNames) : (LeaveOnlineGame(), true);
    }

    ClearTextWindow();
    AssignBranches(playerCount, branchOwner, stillPlaying);
    for (int k = 1; k <= BranchCount; ++k) {
        DialogLine summary;
        summary.Append("Branche ").AppendDigit(k);
        if (branchOwner[k] == InactiveBranch)
            summary.Append(" inactive");
        else
            summary.Append(" a ").Append(playerNames[branchOwner[k]].view());
        DrawText(195, 200 + 15 * k, summary.View());
    }

    ReadWholeKey();
}
