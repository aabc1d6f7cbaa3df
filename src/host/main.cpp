#include "app/corvane_app.h"

int main(int argc, char **argv)
{
    return runCorvaneApp(argc, argv);
}
