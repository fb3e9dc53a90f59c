#include "qzkfactory.h"

#include "qzkwin.h"

QZKFactory::~QZKFactory()
{
    delete filePlay;
    delete adapter;
}

QZKosAdapter *QZKwinFactory::createAdapter()
{
    return new QZKWin;
}
