#pragma once
// What the about screen asks of its presenter: attaching the view and the four link buttons.

#include <memory>

namespace shelvara {

class InfoViewProtocol;

class InfoPresenterProtocol {
public:
    virtual ~InfoPresenterProtocol() = default;
    virtual void attach(const std::shared_ptr<InfoViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void redditDidTap() = 0;
    virtual void websiteDidTap() = 0;
    virtual void twitterDidTap() = 0;
    virtual void facebookDidTap() = 0;
};

} // namespace shelvara
