/*
 * Hands the command line to the application and returns its result.
 */
#include "app/corvane_app.h"

int main(int argc, char **argv)
{
    return app::runCorvaneApp(argc, argv);
}
