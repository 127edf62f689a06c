#pragma once
// Told by the rating control which rating the reader proposed: 1 to 5 for a star, 0 for the reset button.

namespace shelvara {

class RatingViewDelegate {
public:
    virtual ~RatingViewDelegate() = default;
    virtual void didChangeRating(double rating) = 0;
};

} // namespace shelvara
