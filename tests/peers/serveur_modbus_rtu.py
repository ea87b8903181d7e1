#!/usr/bin/python3
"""Serveur Modbus RTU d'essai, esclave 1, sur la voie série donnée (un bout
d'une paire de pseudo-terminaux de socat). Les registres de maintien 0 à 15
valent 0x1000 + n, faciles à reconnaître dans une réponse."""
import logging
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server import StartSerialServer


def main():
    if len(sys.argv) != 2:
        sys.exit("usage : serveur_modbus_rtu.py VOIE")
    logging.basicConfig(level=logging.WARNING)
    registres = ModbusSequentialDataBlock(0, [0x1000 + n for n in range(16)])
    esclave = ModbusSlaveContext(hr=registres, zero_mode=True)
    contexte = ModbusServerContext(slaves={1: esclave}, single=False)
    StartSerialServer(context=contexte, framer=ModbusRtuFramer, port=sys.argv[1],
                      baudrate=19200, bytesize=8, parity="N", stopbits=1, timeout=0.05)


main()
