#pragma once

#include <QString>

// The host of a movie page as its logic drives it: the one way into the page is setting one of
// its variables. The page's commands come back through the logic's FSCommand.
class IMovieHost {
public:
    virtual ~IMovieHost() = default;
    virtual void SetVariable(const QString& aVar, const QString& aValue) = 0;
};
