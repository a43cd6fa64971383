/*
 * Declares two view classes that own each other's kind: an entity view holds the views of its
 * children and of an attached message, and a mail view holds those of its header and body.
 * Destroying the outermost view frees the rest, and the view pointers it handed out die with it.
 */
#pragma once
// The MimeEntity and MimeMail interfaces over the tree of a full GMime parse: each answer is
// GMime's own call.

#include <gmime/gmime.h>

#include <memory>
#include <vector>

#include "store/import/MimeEntity.h"

namespace tarnwick::store {

class GMimeMailView;

class GMimeEntityView final : public MimeEntity {
  public:
    explicit GMimeEntityView(GMimeObject* object);
    // Defined in the .cpp, where GMimeMailView is complete: the unique_ptr to it cannot be
    // destroyed while that class is only declared.
    ~GMimeEntityView() override;

    Kind kind() const override;
    bool IsTextPart() const override;
    const char* Header(const char* name) const override;
    const char* LastRawContentType() const override;
    bool HasContentType() const override;
    const char* MediaType() const override;
    const char* MediaSubtype() const override;
    const char* ContentTypeParameter(const char* name) const override;
    bool HasDisposition() const override;
    bool DispositionIsAttachment() const override;
    const char* ContentId() const override;
    const char* Filename() const override;
    std::string Content() const override;
    int ChildCount() const override;
    const MimeEntity* Child(int i) const override;
    const MimeMail* Message() const override;

  private:
    GMimeObject* object_;
    // Filled from const methods without a lock, so one view must stay with one thread.
    mutable std::vector<std::unique_ptr<GMimeEntityView>> children_;
    mutable std::unique_ptr<GMimeMailView> message_;
};

class GMimeMailView final : public MimeMail {
  public:
    explicit GMimeMailView(GMimeMessage* message);
    ~GMimeMailView() override;

    const MimeEntity& Headers() const override { return headers_; }
    const MimeEntity* Body() const override;
    const char* Subject() const override;
    InternetAddressList* Addresses(GMimeAddressType type) const override;
    GDateTime* Date() const override;
    void ForEachValue(const char* name,
                      const std::function<bool(const char* value)>& visit) const override;
    std::string WrittenHeaders() const override;

  private:
    GMimeMessage* message_;
    // Wraps the same GMimeMessage as message_, so both read one header list.
    GMimeEntityView headers_;
    mutable std::unique_ptr<GMimeEntityView> body_;
};

}  // namespace tarnwick::store
