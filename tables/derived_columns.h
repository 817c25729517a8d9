#pragma once
// Types of the table operations that fill a data table from a function or a callback (the
// tabulation family of QZ_MultiVarObj, tables/multi_var.h).

#include <functional>
#include <string>

// f(x) of one swept value.
using TableFunction = std::function<double(double x)>;
// f(args): the tabulation writes the swept values into args[0] (and args[1]) before each call; the
// rest of the caller's array carries the function's own constants.
using TableArgsFunction = std::function<double(double* args)>;
// f(context, option, args): a callback with the caller's context and option passed through.
using TableCallback = std::function<double(void* context, int option, double* args)>;

// The texts that name a tabulation, in the order each member lists them:
//   one sweep:        first = variable, second = function
//   pair of functions: first = variable, second = first function, third = second function
//   grid:             first = row variable, second = column parameter, third = function
// TabulateOnRange takes "name,unit" texts and splits them at the comma.
struct TabulationNames {
    std::string first;
    std::string second;
    std::string third;
};
