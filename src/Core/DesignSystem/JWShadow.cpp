#include "JWShadow.h"

namespace pastrelo {

JWShadow JWShadow::card()
{
    static const JWShadow preset{QColor::fromRgbF(0, 0, 0, 0.04f), 3, 0, 1};
    return preset;
}

JWShadow JWShadow::cardSelected()
{
    static const JWShadow preset{QColor::fromRgbF(0, 0, 0, 0.10f), 6, 0, 2};
    return preset;
}

} // namespace pastrelo
