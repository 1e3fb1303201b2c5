#include "platform/KeyLatch.h"

namespace quorvel {

void CKeyLatch::Change(int key, bool down)
{
    if (key < 0 || key > 255)
        return;
    SKey& k = m_keys[static_cast<size_t>(key)];
    if (k.down == down)
        return;
    k.down = down;
    // Changes alternate, so dropping two keeps the parity that links the
    // reported state to the real one.
    if (k.pending + 1 > kMaxPending)
        k.pending = static_cast<uint8_t>(k.pending - 1);
    else
        ++k.pending;
}

void CKeyLatch::Press(int key)
{
    Change(key, true);
}

void CKeyLatch::Release(int key)
{
    Change(key, false);
}

void CKeyLatch::Sample()
{
    for (SKey& k : m_keys) {
        if (k.pending == 0)
            continue;
        k.reported = !k.reported;
        --k.pending;
    }
}

bool CKeyLatch::IsDown(int key) const
{
    return key >= 0 && key <= 255 && m_keys[static_cast<size_t>(key)].reported;
}

} // namespace quorvel
