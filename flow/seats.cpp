// The seats the computer plays. Its turn goes through the same turn controller as a
// person's: the move it chooses is turned into the keys a player would press (the
// cursor travelling to the piece, "5" to choose it, the cursor over each hop, "0"
// between the hops of a chain and "5" at the end), handed over one at a time at a pace
// a person can follow. Between two of them, and every few milliseconds while it
// thinks, the window is looked at, so that it stays alive and the command keys act at
// once.
#include "flow/seats.h"

#include "computer/computer.h"
#include "flow/clicks.h"
#include "flow/commands.h"
#include "flow/online.h"
#include "flow/turnlist.h"
#include "rules/movelist.h"
#include "rules/state.h"
#include "screen/graphics.h"
#include "screen/menu.h"
#include "screen/pointer.h"

namespace {

// The computer keeps in mind the position of every turn the list holds.
static_assert(MaxTurns == MaxRememberedPositions);

// The pace of a computer's move, in milliseconds.
constexpr uint32_t PauseBeforeMove = 200;   // the turn has come to it
constexpr uint32_t CursorStepPause = 45;    // the cursor travelling to the piece
constexpr uint32_t HopPause = 330;          // each step or hop of the move
constexpr uint32_t ShortHopPause = 200;     // each hop of a long chain
constexpr int LongChain = 6;
// How often a seat played elsewhere looks whether its move has come.
constexpr uint32_t RemotePollPause = 40;
// How long the computer thinks between two looks at the window.
constexpr uint32_t ThinkingSlice = 10;

struct PlannedKey {
    uint8_t key;
    uint32_t pause;  // before the key is given
};
constexpr int MaxPlannedKeys = 1024;

// The computer's turn under way.
struct ComputerTurn {
    bool thinking = false;
    bool planned = false;
    uint32_t serial = 0;
    PositionMemory memory;
    PlannedKey keys[MaxPlannedKeys];
    int keyCount = 0;
    int nextKey = 0;
    bool waiting = false;  // the pause before the next key has begun
    uint32_t due = 0;      // when the next key is given
};
ComputerTurn turn;

ComputerPosition PositionNow() {
    ComputerPosition position;
    position.board = Board;
    position.branchOwner = BranchOwner;
    position.stillPlaying = StillPlaying;
    position.playerCount = PlayerCount;
    position.currentPlayer = CurrentPlayer;
    return position;
}

bool IsPlayer(int player) { return player >= 1 && player <= MaxPlayers; }
bool IsHole(int hole) { return hole >= 1 && hole <= HoleCount; }

void PlanKey(uint8_t key, uint32_t pause) {
    if (turn.keyCount < MaxPlannedKeys) turn.keys[turn.keyCount++] = {key, pause};
}

// The slot along which one hole leads to another on a line of the board, or 0 when
// they are on no common line.
int LineSlotToward(int from, int to) {
    for (int slot = 1; slot <= 6; ++slot)
        for (int hole = Board[from].neighbour[slot]; IsHole(hole); hole = Board[hole].neighbour[slot])
            if (hole == to) return slot;
    return 0;
}

// The cursor keys from one hole to another: along the line of a hop or step, else by a
// shortest way over the board. Their count.
int PlanCursorWay(int from, int to, uint32_t pauseEach) {
    int count = 0;
    for (int hole = from; hole != to && count < HoleCount; ++count) {
        int slot = LineSlotToward(hole, to);
        if (slot == 0) slot = FirstStepSlot(hole, to);
        if (slot == 0) break;
        PlanKey(KeyOfSlot(slot), pauseEach);
        hole = Board[hole].neighbour[slot];
        if (!IsHole(hole)) break;
    }
    return count;
}

// The keys of the chosen move, from where the cursor stands.
void PlanMove(const ComputerMove& move) {
    turn.keyCount = 0;
    turn.nextKey = 0;
    turn.waiting = false;
    const int legs = move.count - 1;
    // The cursor goes to the piece and chooses it.
    int hole = CursorHole;
    const int first = move.holes[1];
    if (!IsHole(hole) || !IsHole(first)) return;
    const int travel = PlanCursorWay(hole, first, CursorStepPause);
    if (travel > 0) turn.keys[0].pause += PauseBeforeMove;
    PlanKey('5', travel > 0 ? HopPause / 2 : PauseBeforeMove + HopPause / 2);
    const uint32_t legPause = legs > LongChain ? ShortHopPause : HopPause;
    for (int leg = 1; leg <= legs; ++leg) {
        const int from = move.holes[leg], to = move.holes[leg + 1];
        const int start = turn.keyCount;
        const int steps = PlanCursorWay(from, to, 1);
        // The leg's time goes mostly to the cursor's way, the rest before the key
        // that makes it.
        const uint32_t each = steps > 0 ? legPause * 2 / 3 / steps : 0;
        for (int k = start; k < turn.keyCount; ++k) turn.keys[k].pause = each;
        PlanKey(leg == legs ? '5' : '0', legPause - each * steps);
    }
}

// Saves the position of the turn's start, as between any two moves, while the
// computer's move is under way.
void SaveTurnStart() {
    if (TurnCount() == 0) return;
    const TurnStart& start = TurnStartAt(TurnCount() - 1);
    BoardHoles board = Board;
    for (int hole = 1; hole <= HoleCount; ++hole) board[hole].occupant = start.occupants[hole];
    SaveGame(board, start.currentPlayer, ChoosingPiece, PlayerCount, start.winner, PlayerNames);
}

// The milliseconds from now until the time, 0 once it has come.
uint32_t MillisecondsUntil(uint32_t time) {
    const uint32_t now = ElapsedMilliseconds();
    return static_cast<int32_t>(time - now) > 0 ? time - now : 0;
}

// Looks at the window for at most the milliseconds (0: only looks): true with a
// command key pressed or clicked meanwhile. Other keys and clicks are dropped; S while
// the move is under way saves the turn's start, and the look goes on.
bool TakeCommand(uint32_t milliseconds, uint8_t& command) {
    const uint32_t until = ElapsedMilliseconds() + milliseconds;
    for (;;) {
        const uint32_t left = MillisecondsUntil(until);
        uint8_t key = 0;
        if (WaitKeyOrPointerWithin(left)) {
            DropPointerPresses();
            key = ReadKey();
            if (key == 0 && KeyWaiting()) ReadKey();
        } else {
            PointerPress press;
            while (key == 0 && PeekPointerPress(press)) {
                key = PanelCommandAt(press.x, press.y);
                SpendPointerPress();
            }
        }
        const MenuCommand* given = CommandOfKey(key, OnOthersTurn);
        if (given != nullptr && given->name == SaveCommand && MoveState != ChoosingPiece) {
            SaveTurnStart();
        } else if (given != nullptr) {
            command = key;
            return true;
        }
        if (MillisecondsUntil(until) == 0) return false;
    }
}

// The game's turns so far, each kept as the pieces of its player on turn (KeyOfPosition).
void RebuildMemory() {
    turn.memory.count = 0;
    ComputerPosition position = PositionNow();
    for (int i = 0; i < TurnCount(); ++i) {
        const TurnStart& start = TurnStartAt(i);
        for (int hole = 1; hole <= HoleCount; ++hole) position.board[hole].occupant = start.occupants[hole];
        position.stillPlaying = start.stillPlaying;
        position.currentPlayer = start.currentPlayer;
        RememberPosition(turn.memory, KeyOfPosition(position));
    }
}

}  // namespace

int ComputerLevelOfSeat(int player) {
    if (!IsPlayer(player)) return 0;
    return ComputerLevelOfName(PlayerNames[player].view());
}

bool GameHasComputer() {
    for (int player = 1; player <= PlayerCount && player <= MaxPlayers; ++player)
        if (ComputerLevelOfSeat(player) > 0) return true;
    return false;
}

bool PlayerMustPass() {
    if (!(GameHasComputer() || OnlineGameOn()) || !IsPlayer(CurrentPlayer)) return false;
    return !PlayerHasMove(Board, BranchOwner, CurrentPlayer);
}

bool NobodyCanMove() {
    for (int16_t player = 1; player <= PlayerCount && player <= MaxPlayers; ++player)
        if (StillPlaying[player] == 1 && PlayerHasMove(Board, BranchOwner, player)) return false;
    return true;
}

uint8_t ReadComputerKey() {
    for (;;) {
        uint8_t command = 0;
        if (turn.serial != TurnListSerial()) {
            // A new turn: it thinks afresh, with the game's positions to avoid.
            turn.serial = TurnListSerial();
            turn.planned = false;
            turn.thinking = false;
        }
        if (!turn.planned && OnlineGameOn()) {
            // A seat played elsewhere: its move is shown once the server has told it.
            PlayerMove move;
            if (!TakeRemoteMove(move)) {
                if (TakeCommand(RemotePollPause, command)) return command;
                // A game put back by the server may have handed the turn here.
                if (!SeatPlayedElsewhere(CurrentPlayer)) return 0;
                continue;
            }
            turn.planned = true;
            PlanMove(move);
        }
        if (!turn.planned) {
            if (TakeCommand(0, command)) return command;
            if (!turn.thinking) {
                RebuildMemory();
                StartThinking(PositionNow(), ComputerLevelOfSeat(CurrentPlayer), turn.memory);
                turn.thinking = true;
            }
            const uint32_t start = ElapsedMilliseconds();
            bool done = false;
            while (!(done = ThinkSome()) && ElapsedMilliseconds() - start < ThinkingSlice) {
            }
            if (!done) continue;
            turn.thinking = false;
            turn.planned = true;
            PlanMove(ThoughtMove());
        }
        if (turn.keyCount == 0) {
            // No move to show (the turn passes before it comes here): only the
            // commands are waited for.
            if (TakeCommand(1000, command)) return command;
            continue;
        }
        if (turn.nextKey >= turn.keyCount) {
            // The move's keys are all given and the turn is still on: the piece is
            // put down where it stands, or the turn is thought over again.
            if (MoveState == PieceChosen || MoveState == Hopping) {
                if (TakeCommand(HopPause, command)) return command;
                return '5';
            }
            turn.planned = false;
            continue;
        }
        PlannedKey& next = turn.keys[turn.nextKey];
        if (!turn.waiting) {
            turn.waiting = true;
            turn.due = ElapsedMilliseconds() + next.pause;
        }
        if (TakeCommand(MillisecondsUntil(turn.due), command)) return command;
        if (MillisecondsUntil(turn.due) > 0) continue;
        turn.waiting = false;
        ++turn.nextKey;
        return next.key;
    }
}
