#pragma once
// Adding a PST file to the user's mail profile, so that the mail program shows it without
// being told where it is. A platform that keeps mail profiles fills this in; on a system
// without them, Attach says so and adds nothing.

#include <filesystem>
#include <memory>
#include <string>

namespace tarnwick::store::service {

struct AttachOutcome {
    bool attached = false;
    std::string reason;  // why not, when not attached
};

class ProfileStore {
  public:
    virtual ~ProfileStore() = default;
    virtual AttachOutcome Attach(const std::filesystem::path& pst,
                                 const std::string& profileName) = 0;
};

// The profile store of this system.
std::unique_ptr<ProfileStore> SystemProfileStore();

}  // namespace tarnwick::store::service
