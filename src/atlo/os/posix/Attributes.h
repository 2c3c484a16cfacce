// What a replaced file keeps beyond its owner and mode.
#pragma once

namespace atlo::os {

// Copies the extended attributes of the open file `from` to the open file
// `to`: its access-control list (system.posix_acl_access) and every other
// attribute it has. An attribute the system refuses to copy (one only root
// may set, say) is left out, as is everything when memory runs short: the
// replace goes on without it. An access-control list that `to` inherited
// from its folder and `from` lacks is removed, so that `to` grants exactly
// the access `from` did; `from` -1 stands for a file whose attributes cannot
// be read, which grants none beyond its mode.
void CopyAttributes(int from, int to) noexcept;

}  // namespace atlo::os
