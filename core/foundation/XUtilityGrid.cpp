// The editor grid of 10 units.
#include "foundation/XUtility.h"

namespace
{
void xsnap(int& v, int offset)
{
    v = (v + offset) / 10 * 10;
}
} // namespace

void XUtility::XsnapToGrid(int& v) { xsnap(v, 5); }
void XUtility::XsnapToGrid(int& x, int& y) { xsnap(x, 5); xsnap(y, 5); }
void XUtility::XsnapToGrid(int& x1, int& y1, int& x2, int& y2) { xsnap(x1, 5); xsnap(y1, 5); xsnap(x2, 5); xsnap(y2, 5); }
void XUtility::XsnapToLowerGrid(int& v) { xsnap(v, 0); }
void XUtility::XsnapToLowerGrid(int& x, int& y) { xsnap(x, 0); xsnap(y, 0); }
void XUtility::XsnapToLowerGrid(int& x1, int& y1, int& x2, int& y2) { xsnap(x1, 0); xsnap(y1, 0); xsnap(x2, 0); xsnap(y2, 0); }
void XUtility::XsnapToHigherGrid(int& v) { xsnap(v, 9); }
void XUtility::XsnapToHigherGrid(int& x, int& y) { xsnap(x, 9); xsnap(y, 9); }
void XUtility::XsnapToHigherGrid(int& x1, int& y1, int& x2, int& y2) { xsnap(x1, 9); xsnap(y1, 9); xsnap(x2, 9); xsnap(y2, 9); }
