// The template's board from the table written at build time.
#include "computer/template_board.h"

void FillTemplateBoard(BoardHoles& board) {
    for (int h = 1; h <= HoleCount; ++h) {
        const int16_t* row = TemplateHoleRows[h - 1];
        board[h].x = row[0];
        board[h].y = row[1];
        for (int slot = 1; slot <= 6; ++slot) board[h].neighbour[slot] = row[1 + slot];
        board[h].occupant = row[8];
    }
}
