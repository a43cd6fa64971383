#include "store/service/ProfileStore.h"

namespace tarnwick::store::service {
namespace {

// This system keeps no mail profiles: nothing can be attached, and nothing claims it was.
class NoProfileStore final : public ProfileStore {
  public:
    AttachOutcome Attach(const std::filesystem::path&, const std::string&) override {
        return AttachOutcome{false, "this system has no mail profile"};
    }
};

}  // namespace

std::unique_ptr<ProfileStore> SystemProfileStore() {
    return std::make_unique<NoProfileStore>();
}

}  // namespace tarnwick::store::service
