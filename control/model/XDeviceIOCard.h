#pragma once
// One IO card fitted to a card-based design device: its master card, a card in an option
// slot, or its Dante, network logic or network control card. It is built from the board's
// definition (the definition library owns it; the card only points at it, and may be given
// none). Cards exist only on the design side; the engine builds none.
#include "model/XBaseObject.h"

class XIOBoardDefinition;

class XDeviceIOCard : public XBaseObject
{
public:
    explicit XDeviceIOCard(XIOBoardDefinition* board) : m_board(board) {}
    ~XDeviceIOCard() override = default;

    XIOBoardDefinition* XgetIOBoardDefinition() const { return m_board; }

private:
    XIOBoardDefinition* m_board;
};
